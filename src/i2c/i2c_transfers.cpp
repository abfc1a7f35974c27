// I2C reads and segmented writes to devices behind the board.
#include <algorithm>
#include <atomic>
#include <span>

#include "Bravik.h"
#include "i2c/i2c_frame.h"
#include "link/exchange.h"
#include "link/result_flag.h"
#include "platform/socket_platform.h"

namespace bravik::i2c {
namespace {

std::atomic<std::chrono::milliseconds::rep> pauseMilliseconds{kFullSegmentPause.count()};

// The caller's four bytes, which the board interprets on the I2C side.
struct CallerBytes {
  std::uint8_t prefix;
  std::uint8_t header;
  std::uint8_t opening;
  std::uint8_t closing;
};

void writeHeader(link::RequestFrame& frame, std::uint8_t direction, std::uint8_t count,
                 const CallerBytes& bytes) noexcept {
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
bool sendWriteSegment(const link::SlotCall& call, const CallerBytes& bytes,
                      std::span<const std::uint8_t> data) noexcept {
  link::ResponseArea reply;
  return link::exchangeRequest(
      call,
      [&](link::RequestFrame& frame) {
        writeHeader(frame, kDirectionWrite, static_cast<std::uint8_t>(data.size()), bytes);
        std::ranges::copy(data, frame.begin() + kDataOffset);
      },
      reply, link::ReplyShape{link::ReplyKind::i2cWrite, kWriteReplyBytes, frameReplySize(data.size()), data.size()});
}

}  // namespace

std::chrono::milliseconds fullSegmentPause() noexcept {
  return std::chrono::milliseconds{pauseMilliseconds.load(std::memory_order_relaxed)};
}

void setFullSegmentPauseForTesting(std::chrono::milliseconds pause) noexcept {
  pauseMilliseconds.store(pause.count(), std::memory_order_relaxed);
}

}  // namespace bravik::i2c

extern "C" {

using namespace bravik;

BRAVIK_API uint8_t I2C_Read(uint16_t connIndex, uint8_t prefixByte, uint8_t headerByte, uint8_t byteCount,
                            uint8_t* readBuffer, uint8_t openingByte, uint8_t closingByte) {
  if (readBuffer == nullptr && byteCount > 0) return link::kFailure;
  const link::SlotCall call(connIndex);
  const i2c::CallerBytes bytes{prefixByte, headerByte, openingByte, closingByte};
  link::ResponseArea reply;
  // A read of n bytes needs n reply bytes; a read of none still needs the reply to arrive.
  const std::size_t needed = i2c::frameReplySize(byteCount);
  const bool succeeded = link::exchangeRequest(
      call, [&](link::RequestFrame& frame) { i2c::writeHeader(frame, i2c::kDirectionRead, byteCount, bytes); }, reply,
      link::ReplyShape{link::ReplyKind::i2cRead, needed, needed, byteCount});
  std::copy_n(reply.begin(), byteCount, readBuffer);
  return link::resultFlag(succeeded);
}

BRAVIK_API uint8_t I2C_Write(uint16_t connIndex, uint8_t prefixByte, uint8_t headerByte, const uint8_t* writeData,
                             uint8_t byteCount, uint8_t openingByte, uint8_t closingByte) {
  if (byteCount == 0) return link::kSuccess;
  if (writeData == nullptr) return link::kFailure;
  const link::SlotCall call(connIndex);
  const std::span<const std::uint8_t> data(writeData, byteCount);
  bool allSucceeded = true;
  // A failed segment does not end the transfer: the rest still goes out, pauses included.
  for (std::size_t start = 0; start < data.size(); start += i2c::kSegmentSize) {
    const std::span<const std::uint8_t> segment = data.subspan(start, std::min(i2c::kSegmentSize, data.size() - start));
    const bool first = start == 0;
    const bool last = start + segment.size() == data.size();
    const i2c::CallerBytes bytes{prefixByte, headerByte, first ? openingByte : std::uint8_t{0},
                                 last ? closingByte : std::uint8_t{0}};
    allSucceeded = i2c::sendWriteSegment(call, bytes, segment) && allSucceeded;
    if (segment.size() == i2c::kSegmentSize) platform::sleepFor(i2c::fullSegmentPause());
  }
  return link::resultFlag(allSucceeded);
}

}  // extern "C"
