// The wire rules, seen from a plain TCP client: requests gathered from pieces, one reply per
// request with the bytes the client relies on, and I2C transfers on the wire.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "raw_client.h"
#include "running_simulator.h"
#include "test_frames.h"

namespace bravik::board::test {
namespace {

constexpr std::size_t kRegisterReply = 3;
// The SFP that the simulator carries by default: its memory and its diagnostics.
constexpr std::uint8_t kModuleMemory = 0xA0;
constexpr std::uint8_t kDiagnostics = 0xA2;
constexpr std::uint8_t kNoDevice = 0x30;
// Long enough that a reply which should not come would have come.
constexpr auto kQuietWindow = 30ms;

class WireRules : public ::testing::Test {
 protected:
  Bytes readRegister(std::uint8_t bank, std::uint16_t reg) {
    return client.exchange(registerRead(bank, reg), kRegisterReply);
  }

  RunningSimulator simulator;
  RawClient client{simulator.port()};
};

TEST_F(WireRules, RequestIsGatheredFromItsPieces) {
  const std::vector<std::vector<std::size_t>> splits = {
      {256}, {1, 255}, {255, 1}, {4, 2, 250}, {100, 100, 56}, {6, 1, 1, 248},
  };
  std::uint16_t word = 0x1111;
  for (const auto& split : splits) {
    SCOPED_TRACE(::testing::Message() << "first piece " << split.front() << " of " << split.size());
    ASSERT_EQ(std::accumulate(split.begin(), split.end(), std::size_t{0}), 256U);
    word = static_cast<std::uint16_t>(word + 0x0101);
    const Frame frame = registerWrite(5, 300, word);
    std::size_t start = 0;
    for (std::size_t piece = 0; piece < split.size(); ++piece) {
      client.send(std::span(frame).subspan(start, split[piece]));
      start += split[piece];
      if (piece + 1 < split.size()) {
        EXPECT_TRUE(client.receiveWithin(kQuietWindow).empty()) << "reply before the request was whole";
      }
    }
    EXPECT_EQ(replyWord(client.receive(kRegisterReply)), word);
    EXPECT_EQ(replyWord(readRegister(5, 300)), word);
  }
}

TEST_F(WireRules, RequestsInOneWriteAreAnsweredInTurn) {
  const Frame write = registerWrite(2, 77, 0x4242);
  const Frame read = registerRead(2, 77);
  Bytes both(write.begin(), write.end());
  both.insert(both.end(), read.begin(), read.end());
  client.send(both);
  const Bytes replies = client.receive(2 * kRegisterReply);
  ASSERT_EQ(replies.size(), 2 * kRegisterReply);
  EXPECT_EQ(replyWord(Bytes(replies.begin() + kRegisterReply, replies.end())), 0x4242);
  EXPECT_TRUE(client.receiveWithin(kQuietWindow).empty());
}

// Every request gets exactly one reply of its size: one byte too many would shift every later
// reply, which the closing register read would show.
TEST_F(WireRules, EachRequestGetsOneReplyOfItsSize) {
  const Bytes sixtyFour(64, 0x5A);
  struct Case {
    const char* name;
    Frame frame;
    std::size_t replySize;
  };
  const Case cases[] = {
      {"register read", registerRead(0, 100), 3},
      {"register write", registerWrite(0, 100, 0x0102), 3},
      {"register write of a reading", registerWrite(0, 39, 0x0102), 3},
      {"i2c read of none", i2cRead({kModuleMemory}, 0), 1},
      {"i2c read of one", i2cRead({kModuleMemory}, 1), 1},
      {"i2c read of 16", i2cRead({kModuleMemory}, 16), 16},
      {"i2c read of 255", i2cRead({kModuleMemory}, 255), 255},
      {"i2c read of an absent device", i2cRead({kNoDevice}, 8), 8},
      {"i2c write of 64", i2cWrite({kDiagnostics, 0x80}, sixtyFour), 1},
      {"i2c write to an absent device", i2cWrite({kNoDevice}, sixtyFour), 1},
      {"unknown frame kind", Frame{0x42}, 3},
  };
  client.send(registerWrite(0, 200, 0xC0DE));
  ASSERT_EQ(client.receive(kRegisterReply).size(), kRegisterReply);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(client.exchange(c.frame, c.replySize).size(), c.replySize);
  }
  EXPECT_EQ(replyWord(readRegister(0, 200)), 0xC0DE);
  EXPECT_TRUE(client.receiveWithin(kQuietWindow).empty());
}

TEST_F(WireRules, RegisterWordsStayInTheirBankAndRegister) {
  struct Cell {
    std::uint8_t bank;
    std::uint16_t reg;
    std::uint16_t word;
  };
  // Neighbours in bank and register number, the ends of both ranges and the ends of a word.
  const Cell cells[] = {
      {0, 0, 0xFFFF},  {0, 1, 0x0001},  {0, 2047, 0x8000}, {1, 2047, 0x7FFF}, {15, 2047, 0xBEEF},
      {15, 0, 0x00FF}, {14, 0, 0xFF00}, {3, 1024, 0x1234}, {4, 1024, 0x4321}, {3, 1025, 0x5555},
  };
  for (const Cell& cell : cells) {
    SCOPED_TRACE(::testing::Message() << "write bank " << int{cell.bank} << " reg " << cell.reg);
    const Bytes echo = client.exchange(registerWrite(cell.bank, cell.reg, cell.word), kRegisterReply);
    EXPECT_EQ(replyWord(echo), cell.word) << "a write echoes the word as stored";
  }
  for (const Cell& cell : cells) {
    SCOPED_TRACE(::testing::Message() << "read bank " << int{cell.bank} << " reg " << cell.reg);
    const Bytes reply = readRegister(cell.bank, cell.reg);
    ASSERT_EQ(reply.size(), kRegisterReply);
    EXPECT_EQ(reply[1], cell.word & 0xFF);
    EXPECT_EQ(reply[2], cell.word >> 8);
  }
  EXPECT_EQ(replyWord(readRegister(2, 2047)), 0) << "an untouched register reads 0";
}

TEST_F(WireRules, LeftoverBytesAreIgnored) {
  const Frame garbage = leftovers();
  ASSERT_EQ(replyWord(client.exchange(registerWrite(6, 500, 0x0BAD, garbage), kRegisterReply)), 0x0BAD);
  // A read carries a data word from an earlier write: it must not be stored.
  EXPECT_EQ(replyWord(client.exchange(registerRead(6, 500, garbage), kRegisterReply)), 0x0BAD);
  EXPECT_EQ(replyWord(readRegister(6, 500)), 0x0BAD);

  const Bytes clean = client.exchange(i2cRead({kModuleMemory, 0}, 32), 32);
  EXPECT_EQ(client.exchange(i2cRead({kModuleMemory, 0}, 32, garbage), 32), clean);
  const Bytes data = {1, 2, 3, 4};
  client.exchange(i2cWrite({kDiagnostics, 0x90}, data, garbage), 1);
  EXPECT_EQ(client.exchange(i2cRead({kDiagnostics, 0x90}, 6), 6), (Bytes{1, 2, 3, 4, 0, 0}))
      << "only the counted bytes of a write are stored";
}

TEST_F(WireRules, I2cReadDataStartAtReplyByteZero) {
  struct Case {
    CallerBytes caller;
    std::string_view expected;
  };
  const Case cases[] = {
      {{kModuleMemory, 20}, "BRAVIK SIM"},
      {{kModuleMemory, 40}, "BSIM-SFP-10G-SR"},
      {{static_cast<std::uint8_t>(kModuleMemory | 1), 40},
       "BSIM-SFP-10G-SR"},              // the read/write bit of the address byte does not matter
      {{kDiagnostics, 8}, "\x8D\xCC"},  // the supply's high alarm, 3.63 V
      {{kNoDevice, 0}, "\xFF\xFF\xFF\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "device " << int{c.caller.header} << " offset " << int{c.caller.prefix});
    const auto count = static_cast<std::uint8_t>(c.expected.size());
    EXPECT_EQ(client.exchange(i2cRead(c.caller, count), count), bytesOf(c.expected));
  }
}

TEST_F(WireRules, WriteSegmentsKeepTheDevicePointer) {
  // A write of 150 bytes as a client sends it: 64 + 64 + 22, the same prefix in every segment,
  // opening only in the first and closing only in the last.
  Bytes data(150);
  for (std::size_t index = 0; index < data.size(); ++index) data[index] = static_cast<std::uint8_t>(index * 7 + 3);
  constexpr std::uint8_t kOffset = 0x40;
  for (std::size_t start = 0; start < data.size(); start += 64) {
    const std::size_t size = std::min<std::size_t>(64, data.size() - start);
    const CallerBytes caller{kModuleMemory, kOffset, static_cast<std::uint8_t>(start == 0),
                             static_cast<std::uint8_t>(start + size == data.size())};
    ASSERT_EQ(client.exchange(i2cWrite(caller, std::span(data).subspan(start, size)), 1).size(), 1U);
  }
  EXPECT_EQ(client.exchange(i2cRead({kModuleMemory, kOffset}, 150), 150), data);

  // A read without opening continues where the last transfer left the pointer.
  const Bytes first = client.exchange(i2cRead({kModuleMemory, kOffset, 1, 0}, 10), 10);
  const Bytes next = client.exchange(i2cRead({kModuleMemory, 0x00, 0, 1}, 10), 10);
  EXPECT_EQ(first, Bytes(data.begin(), data.begin() + 10));
  EXPECT_EQ(next, Bytes(data.begin() + 10, data.begin() + 20));

  // The pointer wraps within the device's 256 bytes.
  const Bytes tail = client.exchange(i2cRead({kModuleMemory, 0xFC}, 4), 4);
  const Bytes head = client.exchange(i2cRead({kModuleMemory, 0x00}, 4), 4);
  Bytes around = tail;
  around.insert(around.end(), head.begin(), head.end());
  EXPECT_EQ(client.exchange(i2cRead({kModuleMemory, 0xFC}, 8), 8), around);
}

TEST_F(WireRules, AbsentDeviceTakesNoWrites) {
  const Bytes data(16, 0x00);
  client.exchange(i2cWrite({kNoDevice, 0}, data), 1);
  EXPECT_EQ(client.exchange(i2cRead({kNoDevice, 0}, 16), 16), Bytes(16, 0xFF));
}

TEST_F(WireRules, ConnectionsShareOneBoard) {
  RawClient other(simulator.port());
  ASSERT_TRUE(waitUntil([&] { return simulator.openConnections() == 2; }));
  client.exchange(registerWrite(9, 1500, 0x7777), kRegisterReply);
  EXPECT_EQ(replyWord(other.exchange(registerRead(9, 1500), kRegisterReply)), 0x7777);
  const Bytes data = {0xDE, 0xAD};
  other.exchange(i2cWrite({kDiagnostics, 0xE0}, data), 1);
  EXPECT_EQ(client.exchange(i2cRead({kDiagnostics, 0xE0}, 2), 2), data);
}

}  // namespace
}  // namespace bravik::board::test
