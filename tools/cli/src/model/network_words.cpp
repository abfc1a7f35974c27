#include "model/network_words.h"

namespace bravik::cli {
namespace {

constexpr unsigned kByteBits = 8;
constexpr unsigned kByteMask = 0xFF;

std::string octetPair(std::uint16_t word) {
  return std::to_string(word & kByteMask) + '.' + std::to_string(word >> kByteBits);
}

}  // namespace

std::string dottedTextFromWords(std::uint16_t firstOctets, std::uint16_t lastOctets) {
  return octetPair(firstOctets) + '.' + octetPair(lastOctets);
}

}  // namespace bravik::cli
