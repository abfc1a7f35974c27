// I2C reads of any count and segmented writes.
#include <algorithm>
#include <cstring>
#include <memory>

#include "Bravik.h"
#include "hostile_board/calls.h"
#include "support/oracle.h"

namespace bravik::fuzz {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kSegmentSize = protocol::kSegmentSize;
constexpr std::chrono::milliseconds kFullSegmentPause{10};

I2cBytes drawCallerBytes(FuzzedDataProvider& input) {
  I2cBytes bytes{};
  bytes.prefix = input.ConsumeIntegral<std::uint8_t>();
  bytes.header = input.ConsumeIntegral<std::uint8_t>();
  bytes.opening = input.ConsumeIntegral<std::uint8_t>();
  bytes.closing = input.ConsumeIntegral<std::uint8_t>();
  return bytes;
}

void readI2c(Session& session) {
  const std::uint16_t index = session.pickIndex();
  const I2cBytes bytes = drawCallerBytes(session.input());
  const auto count = session.input().ConsumeIntegral<std::uint8_t>();
  auto call = [&](std::uint8_t* buffer) {
    return I2C_Read(index, bytes.prefix, bytes.header, count, buffer, bytes.opening, bytes.closing);
  };
  // A null buffer is only wrong for a count above 0: a count of 0 never touches it.
  if (count > 0 && drawNullPointer(session)) {
    checkRejectsNullPointer(session, index, [&] { return call(nullptr); });
    return;
  }
  // Exactly `count` bytes on the heap, so that AddressSanitizer sees any write past them.
  const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[count]);
  std::fill_n(buffer.get(), count, std::uint8_t{0});
  const CallOutcome outcome = session.run(index, {i2cRead(bytes, count)}, 0ms, [&] { return call(buffer.get()); });
  if (outcome.certain && outcome.flag == 1) {
    const Bytes& reply = outcome.record.exchanges.at(0).sent;
    require(std::memcmp(buffer.get(), reply.data(), count) == 0, "an I2C read gives the first n reply bytes");
  }
}

void writeI2c(Session& session) {
  const std::uint16_t index = session.pickIndex();
  const I2cBytes bytes = drawCallerBytes(session.input());
  const auto count = session.input().ConsumeIntegral<std::uint8_t>();
  Bytes data = session.input().ConsumeBytes<std::uint8_t>(count);
  data.resize(count);
  auto call = [&](const std::uint8_t* writeData) {
    return I2C_Write(index, bytes.prefix, bytes.header, writeData, count, bytes.opening, bytes.closing);
  };
  if (count > 0 && drawNullPointer(session)) {
    checkRejectsNullPointer(session, index, [&] { return call(nullptr); });
    return;
  }

  std::vector<ExpectedRequest> segments;
  std::chrono::milliseconds pauses{0};
  for (std::size_t start = 0; start < data.size(); start += kSegmentSize) {
    const std::size_t length = std::min(kSegmentSize, data.size() - start);
    const bool first = start == 0;
    const bool last = start + length == data.size();
    const I2cBytes segmentBytes{bytes.prefix, bytes.header, first ? bytes.opening : std::uint8_t{0},
                                last ? bytes.closing : std::uint8_t{0}};
    segments.push_back(i2cWriteSegment(segmentBytes, std::span(data).subspan(start, length)));
    if (length == kSegmentSize) pauses += kFullSegmentPause;
  }
  const bool toLiveSlot = index == session.slot() && session.holds() == SlotHolds::boardLink;
  std::uint8_t none = 0;  // a valid pointer for a count of 0, which an empty vector may not give
  const CallOutcome outcome =
      session.run(index, segments, pauses, [&] { return call(data.empty() ? &none : data.data()); });
  if (count == 0 && toLiveSlot) require(outcome.flag == 1, "an I2C write of no bytes gives 1 and sends nothing");
}

constexpr Call kI2cCalls[] = {readI2c, writeI2c};

}  // namespace

std::span<const Call> i2cCalls() { return kI2cCalls; }

}  // namespace bravik::fuzz
