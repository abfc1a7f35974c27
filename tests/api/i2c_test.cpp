// I2C transfers: the frame bytes, the segmenting of writes with their opening and closing bytes,
// the pauses after full segments, inherited frame bytes, and reads from reply byte 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>

#include "Bravik.h"
#include "bravik_testing/board_test.h"

namespace bravik::test {
namespace {

using I2c = BoardTest;

constexpr std::uint8_t kPrefix = 0x3C;
constexpr std::uint8_t kHeader = 0xA2;
constexpr std::uint8_t kOpening = 0x5A;
constexpr std::uint8_t kClosing = 0xC3;

Bytes pattern(std::size_t count, std::uint8_t first = 1) {
  Bytes bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

void expectHeader(const RequestBytes& frame, std::uint8_t direction, std::uint8_t count, std::uint8_t opening,
                  std::uint8_t closing) {
  EXPECT_TRUE(protocol::isI2cFrame(frame));
  EXPECT_EQ(frame[protocol::kDirectionOffset], direction);
  EXPECT_EQ(frame[protocol::kCountOffset], count);
  EXPECT_EQ(frame[protocol::kHeaderOffset], kHeader);
  EXPECT_EQ(frame[protocol::kOpeningOffset], opening);
  EXPECT_EQ(frame[protocol::kClosingOffset], closing);
  EXPECT_EQ(frame[protocol::kCountAgainOffset], count);
  EXPECT_EQ(frame[protocol::kPrefixOffset], kPrefix);
}

struct WriteCase {
  std::size_t count;
  std::vector<std::size_t> segments;
};

TEST_F(I2c, WritesAreCutIntoSegmentsWithOpeningFirstClosingLastAndPausesAfterFullOnes) {
  const WriteCase cases[] = {{1, {1}},        {63, {63}},         {64, {64}},          {65, {64, 1}},
                             {128, {64, 64}}, {129, {64, 64, 1}}, {192, {64, 64, 64}}, {255, {64, 64, 64, 63}}};
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " bytes");
    const Bytes data = pattern(c.count);
    const std::size_t before = board.requestCount();
    ASSERT_EQ(I2C_Write(kSlot, kPrefix, kHeader, data.data(), static_cast<std::uint8_t>(c.count), kOpening, kClosing),
              1);
    // A read right after shows whether the call paused after its last segment.
    std::uint8_t ignored = 0;
    ASSERT_EQ(I2C_Read(kSlot, kPrefix, kHeader, 1, &ignored, 0, 0), 1);

    const std::vector<Request> all = board.requests();
    ASSERT_EQ(all.size(), before + c.segments.size() + 1);
    std::size_t offset = 0;
    for (std::size_t s = 0; s < c.segments.size(); ++s) {
      SCOPED_TRACE(::testing::Message() << "segment " << s);
      const Request& segment = all[before + s];
      const std::size_t size = c.segments[s];
      const bool first = s == 0;
      const bool last = s + 1 == c.segments.size();
      expectHeader(segment.bytes, protocol::kDirectionWrite, static_cast<std::uint8_t>(size), first ? kOpening : 0,
                   last ? kClosing : 0);
      EXPECT_TRUE(std::equal(data.begin() + static_cast<std::ptrdiff_t>(offset),
                             data.begin() + static_cast<std::ptrdiff_t>(offset + size), segment.bytes.begin() + 9));
      offset += size;
      // The 10 ms pause after a full segment (a load only lengthens a gap; the system's sleep may
      // end up to a millisecond early). That no other segment is followed by a pause is shown in
      // tests/internal/i2c_pause_test.cpp, where the pause is long enough to tell apart from a load.
      if (size == 64) {
        EXPECT_GE(all[before + s + 1].arrivedAt - segment.arrivedAt, 9ms) << "no pause after a full segment";
      }
    }
  }
}

TEST_F(I2c, WriteOfNothingSendsNothingAndSucceeds) {
  EXPECT_EQ(I2C_Write(kSlot, kPrefix, kHeader, nullptr, 0, kOpening, kClosing), 1);
  const Bytes data = pattern(1);
  EXPECT_EQ(I2C_Write(kSlot, kPrefix, kHeader, data.data(), 0, kOpening, kClosing), 1);
  EXPECT_EQ(board.requestCount(), 0u);
}

TEST_F(I2c, NullBuffersWithBytesToMoveSendNothing) {
  EXPECT_EQ(I2C_Write(kSlot, kPrefix, kHeader, nullptr, 5, kOpening, kClosing), 0);
  EXPECT_EQ(I2C_Read(kSlot, kPrefix, kHeader, 5, nullptr, kOpening, kClosing), 0);
  EXPECT_EQ(board.requestCount(), 0u);
}

TEST_F(I2c, LaterFramesCarryTheBytesThatEarlierFramesLeft) {
  board.script({Answer::reply({0}), Answer::reply({0}), Answer::reply({1, 2, 3, 4})});
  const Bytes data = pattern(74, 100);
  ASSERT_EQ(I2C_Write(kSlot, kPrefix, kHeader, data.data(), 74, kOpening, kClosing), 1);
  std::uint8_t buffer[4] = {};
  ASSERT_EQ(I2C_Read(kSlot, kPrefix, kHeader, 4, buffer, 0x33, 0x44), 1);
  std::uint16_t word = 0;
  ASSERT_EQ(AccessBoardRegister(kSlot, 0, 0, 5, &word), 1);

  const std::vector<Request> all = board.requests();
  ASSERT_EQ(all.size(), 4u);
  // The 10-byte segment keeps, in bytes 19 to 72, what the 64-byte segment left.
  EXPECT_TRUE(std::equal(data.begin() + 64, data.end(), all[1].bytes.begin() + 9));
  EXPECT_TRUE(std::equal(data.begin() + 10, data.begin() + 64, all[1].bytes.begin() + 19));
  // The read frame carries the last segment's data from byte 9 on.
  expectHeader(all[2].bytes, 1, 4, 0x33, 0x44);
  EXPECT_TRUE(std::equal(all[1].bytes.begin() + 9, all[1].bytes.begin() + 73, all[2].bytes.begin() + 9));
  // The register frame keeps the I2C frame's bytes 1 to 3, 6 to 8 and data.
  const RequestBytes& reg = all[3].bytes;
  EXPECT_EQ(reg[0], 0xF0);
  EXPECT_EQ(reg[1], 0x07);
  EXPECT_EQ(reg[2], 1);
  EXPECT_EQ(reg[3], 4);
  EXPECT_EQ(reg[6], 0x44);
  EXPECT_EQ(reg[7], 4);
  EXPECT_EQ(reg[8], kPrefix);
  EXPECT_TRUE(std::equal(all[2].bytes.begin() + 9, all[2].bytes.end(), reg.begin() + 9));
}

TEST_F(I2c, ReadCopiesFromReplyByteZero) {
  board.script(Answer::reply({0xD0, 0xD1, 0xD2, 0xD3, 0xD4}));
  std::uint8_t buffer[6] = {0, 0, 0, 0, 0, 0xEE};
  EXPECT_EQ(I2C_Read(kSlot, kPrefix, kHeader, 5, buffer, kOpening, kClosing), 1);
  EXPECT_EQ(Bytes(buffer, buffer + 6), (Bytes{0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xEE}));
  expectHeader(lastRequest(), 1, 5, kOpening, kClosing);
}

TEST_F(I2c, ReadOfNothingStillExchangesAFrameAndLeavesTheBufferAlone) {
  board.script(Answer::reply({0x99}));
  std::uint8_t buffer[1] = {0x42};
  EXPECT_EQ(I2C_Read(kSlot, kPrefix, kHeader, 0, buffer, kOpening, kClosing), 1);
  EXPECT_EQ(buffer[0], 0x42);
  expectHeader(lastRequest(), 1, 0, kOpening, kClosing);
}

TEST_F(I2c, ReadOf255BytesGathersAReplyInPieces) {
  const Bytes reply = pattern(255, 0);
  board.script(Answer::inPieces({Bytes(reply.begin(), reply.begin() + 100), Bytes(reply.begin() + 100, reply.end())}));
  std::uint8_t buffer[255] = {};
  EXPECT_EQ(I2C_Read(kSlot, kPrefix, kHeader, 255, buffer, kOpening, kClosing), 1);
  EXPECT_EQ(Bytes(buffer, buffer + 255), reply);
}

TEST_F(I2c, ReadOnAnEmptySlotFillsTheBufferFromTheLastReply) {
  board.script(Answer::reply({0x10, 0x20, 0x30}));
  std::uint8_t buffer[3] = {};
  ASSERT_EQ(I2C_Read(kSlot, kPrefix, kHeader, 3, buffer, kOpening, kClosing), 1);
  std::uint8_t again[3] = {};
  EXPECT_EQ(I2C_Read(kSlot + 1, kPrefix, kHeader, 3, again, kOpening, kClosing), 0);
  EXPECT_EQ(Bytes(again, again + 3), (Bytes{0x10, 0x20, 0x30}));
  EXPECT_EQ(board.requestCount(), 1u);
}

}  // namespace
}  // namespace bravik::test
