// I2C reads and segmented writes to devices behind the board.
#include <algorithm>
#include <span>

#include "Bravik.h"
#include "i2c/i2c_frame.h"
#include "i2c/segment_pause.h"
#include "link/byte_order.h"
#include "link/frame_buffers.h"
#include "link/frame_exchange.h"
#include "link/library_lock.h"
#include "link/result_flag.h"
#include "platform/socket_platform.h"

namespace bravik::i2c {
namespace {

// The caller's four bytes, which the board interprets on the I2C side.
struct CallerBytes {
  std::uint8_t prefix;
  std::uint8_t header;
  std::uint8_t opening;
  std::uint8_t closing;
};

void buildHeader(std::uint8_t direction, std::uint8_t count, const CallerBytes& bytes) noexcept {
  link::RequestFrame& frame = link::requestFrame();
  link::storeWordLittleEndian(frame, link::kCommandOffset, kI2cCommandWord);
  frame[kDirectionOffset] = direction;
  frame[kCountOffset] = count;
  frame[kHeaderOffset] = bytes.header;
  frame[kOpeningOffset] = bytes.opening;
  frame[kClosingOffset] = bytes.closing;
  frame[kCountAgainOffset] = count;
  frame[kPrefixOffset] = bytes.prefix;
}

// One write segment of 1 to 64 bytes; `bytes` carries the opening and closing values that this
// segment is to send.
bool SendWriteSegment(std::uint16_t connIndex, const CallerBytes& bytes, std::span<const std::uint8_t> data) noexcept {
  buildHeader(kDirectionWrite, static_cast<std::uint8_t>(data.size()), bytes);
  std::ranges::copy(data, link::requestFrame().begin() + kDataOffset);
  return link::ExchangeRequestFrame(connIndex, kWriteReplyBytes);
}

}  // namespace
}  // namespace bravik::i2c

extern "C" {

using namespace bravik;

BRAVIK_API uint8_t I2C_Read(uint16_t connIndex, uint8_t prefixByte, uint8_t headerByte, uint8_t byteCount,
                            uint8_t* readBuffer, uint8_t openingByte, uint8_t closingByte) {
  if (readBuffer == nullptr && byteCount > 0) return link::kFailure;
  const link::LibraryLock lock;
  i2c::buildHeader(i2c::kDirectionRead, byteCount, {prefixByte, headerByte, openingByte, closingByte});
  // A read of n bytes needs n reply bytes; a read of none still needs the reply to arrive.
  const bool succeeded = link::ExchangeRequestFrame(connIndex, std::max<std::size_t>(byteCount, 1));
  std::copy_n(link::responseArea().begin(), byteCount, readBuffer);
  return link::resultFlag(succeeded);
}

BRAVIK_API uint8_t I2C_Write(uint16_t connIndex, uint8_t prefixByte, uint8_t headerByte, const uint8_t* writeData,
                             uint8_t byteCount, uint8_t openingByte, uint8_t closingByte) {
  if (byteCount == 0) return link::kSuccess;
  if (writeData == nullptr) return link::kFailure;
  const link::LibraryLock lock;
  const std::span<const std::uint8_t> data(writeData, byteCount);
  bool allSucceeded = true;
  // A failed segment does not end the transfer: the rest still goes out, pauses included.
  for (std::size_t start = 0; start < data.size(); start += i2c::kSegmentSize) {
    const std::span<const std::uint8_t> segment = data.subspan(start, std::min(i2c::kSegmentSize, data.size() - start));
    const bool first = start == 0;
    const bool last = start + segment.size() == data.size();
    const i2c::CallerBytes bytes{prefixByte, headerByte, first ? openingByte : std::uint8_t{0},
                                 last ? closingByte : std::uint8_t{0}};
    allSucceeded = i2c::SendWriteSegment(connIndex, bytes, segment) && allSucceeded;
    if (segment.size() == i2c::kSegmentSize) platform::sleepFor(i2c::fullSegmentPause());
  }
  return link::resultFlag(allSucceeded);
}

}  // extern "C"
