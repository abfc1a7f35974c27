// Fuzzes the dotted-text conversions: splitDottedFields on any text against a reference parse,
// packOctetPair against plain arithmetic, formatDottedAddress's shape, and the round trip
// text -> fields -> pair words -> text.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "netconfig/dotted_address.h"
#include "support/dotted_model.h"
#include "support/oracle.h"

namespace {

using namespace bravik;
using fuzz::require;

constexpr std::size_t kShortestAddress = 7;  // 0.0.0.0
constexpr std::size_t kLongestAddress = 15;  // 255.255.255.255

void checkSplit(const std::string& text) {
  const netconfig::DottedFields fields = netconfig::splitDottedFields(text.c_str());
  const std::string_view untilNul(text.c_str());
  const std::vector<std::int32_t> model = fuzz::modelSplit(text, netconfig::kOctetDelimiter);
  if (untilNul.empty()) {
    require(fields.count == 0, "the empty text gives no fields");
    return;
  }
  const auto delimiters = static_cast<std::size_t>(std::count(untilNul.begin(), untilNul.end(), '.'));
  require(fields.count == delimiters + 1, "n dots give n + 1 fields");
  for (std::size_t i = 0; i < netconfig::kOctetCount; ++i) {
    const std::int32_t expected = i < model.size() ? model[i] : 0;
    require(fields.leading[i] == expected, "each leading field is the reference parse of its text");
  }
}

void checkPack(std::int32_t low, std::int32_t high) {
  require(netconfig::packOctetPair(low, high) == fuzz::modelPair(low, high), "packOctetPair is (high << 8) | low");
}

std::string formatted(std::uint16_t first, std::uint16_t second) {
  return std::string(netconfig::formatDottedAddress(first, second).view());
}

void checkFormat(std::uint16_t first, std::uint16_t second) {
  const std::string text = formatted(first, second);
  require(text.size() >= kShortestAddress && text.size() <= kLongestAddress, "7 to 15 characters");
  require(fuzz::isDottedAddress(text), "the form a.b.c.d");
  require(text == fuzz::modelDottedText(first, second), "the octets of the two words, low byte first");
}

// A plain four-octet text survives splitting, packing and formatting unchanged.
void checkRoundTrip(std::uint16_t first, std::uint16_t second) {
  const std::string plain = fuzz::modelDottedText(first, second);
  const netconfig::DottedFields fields = netconfig::splitDottedFields(plain.c_str());
  require(fields.count == netconfig::kOctetCount, "a plain address has four fields");
  const auto& octets = fields.leading;
  const std::uint16_t firstWord = netconfig::packOctetPair(octets[0], octets[1]);
  const std::uint16_t secondWord = netconfig::packOctetPair(octets[2], octets[3]);
  require(firstWord == first && secondWord == second, "the fields pack back into the same words");
  require(formatted(firstWord, secondWord) == plain, "the round trip gives the same text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The numbers come from the end of the input, the text is what is left at its front.
  FuzzedDataProvider input(data, size);
  const auto first = input.ConsumeIntegral<std::uint16_t>();
  const auto second = input.ConsumeIntegral<std::uint16_t>();
  const auto low = input.ConsumeIntegral<std::int32_t>();
  const auto high = input.ConsumeIntegral<std::int32_t>();
  const std::string text = input.ConsumeRemainingBytesAsString();

  checkSplit(text);
  checkPack(low, high);
  checkFormat(first, second);
  checkRoundTrip(first, second);

  // The text's own first four fields, packed as the network setters pack them, format as any words do.
  const netconfig::DottedFields fields = netconfig::splitDottedFields(text.c_str());
  if (fields.count >= netconfig::kOctetCount) {
    const auto& octets = fields.leading;
    checkFormat(netconfig::packOctetPair(octets[0], octets[1]), netconfig::packOctetPair(octets[2], octets[3]));
  }
  return 0;
}
