#include "faults.h"

#include <algorithm>

namespace bravik::board {

bool isWithheld(const FaultOptions& faults, std::size_t requestNumber) {
  return faults.silentEvery != 0 && requestNumber % faults.silentEvery == 0;
}

bool closesAfter(const FaultOptions& faults, std::size_t requestNumber) {
  return faults.dropAfter != 0 && requestNumber >= faults.dropAfter;
}

std::vector<std::span<const std::uint8_t>> replyPieces(std::span<const std::uint8_t> reply, std::size_t pieces) {
  const std::size_t count = std::clamp<std::size_t>(pieces, 1, std::max<std::size_t>(reply.size(), 1));
  std::vector<std::span<const std::uint8_t>> result;
  result.reserve(count);
  std::size_t start = 0;
  for (std::size_t piece = 0; piece < count; ++piece) {
    // The first pieces take one byte more when the size does not divide evenly.
    const std::size_t size = reply.size() / count + (piece < reply.size() % count ? 1 : 0);
    result.push_back(reply.subspan(start, size));
    start += size;
  }
  return result;
}

}  // namespace bravik::board
