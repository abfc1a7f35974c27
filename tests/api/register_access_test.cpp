// Register access: the address word, the data word, decoding, and what a read or a write leaves.
#include <gtest/gtest.h>

#include "Bravik.h"
#include "bravik_testing/board_test.h"

namespace bravik::test {
namespace {

using RegisterAccess = BoardTest;

struct AddressCase {
  std::uint16_t isWrite;
  std::uint16_t bank;
  std::uint16_t reg;
  std::uint8_t byte4;
  std::uint8_t byte5;
};

TEST_F(RegisterAccess, AddressWordOnTheWire) {
  const AddressCase cases[] = {
      {0, 0, 3, 0x03, 0x00},    {1, 0, 4, 0x04, 0x80},  {1, 15, 2047, 0xFF, 0xFF}, {0, 15, 2047, 0xFF, 0x7F},
      {0, 16, 0, 0x00, 0x00},   {1, 16, 0, 0x00, 0x80}, {0, 19, 5, 0x05, 0x18},    {0, 0, 2048, 0x00, 0x08},
      {1, 0, 2048, 0x00, 0x88}, {2, 1, 39, 0x27, 0x88}, {0, 1, 39, 0x27, 0x08},    {0, 0, 0xFFFF, 0xFF, 0x7F},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "isWrite " << c.isWrite << " bank " << c.bank << " reg " << c.reg);
    std::uint16_t word = 0;
    ASSERT_EQ(AccessBoardRegister(kSlot, c.isWrite, c.bank, c.reg, &word), 1);
    const RequestBytes sent = lastRequest();
    EXPECT_EQ(sent[protocol::kCommandOffset], protocol::kRegisterCommand);
    EXPECT_EQ(sent[protocol::kAddressWordOffset], c.byte4);
    EXPECT_EQ(sent[protocol::kAddressWordOffset + 1], c.byte5);
  }
}

TEST_F(RegisterAccess, ReadDecodesReplyBytesOneAndTwo) {
  board.script(Answer::reply({0x99, 0x2C, 0x01, 0x77}));
  std::uint16_t word = 0;
  EXPECT_EQ(AccessBoardRegister(kSlot, 0, 0, 3, &word), 1);
  EXPECT_EQ(word, 300);
}

TEST_F(RegisterAccess, WriteSendsTheValueAndLeavesItUnchanged) {
  board.script(Answer::reply({0xFF, 0xFF, 0xFF}));
  std::uint16_t word = 300;
  EXPECT_EQ(AccessBoardRegister(kSlot, 1, 0, 4, &word), 1);
  EXPECT_EQ(word, 300);
  const RequestBytes sent = lastRequest();
  EXPECT_EQ(sent[6], 0x2C);
  EXPECT_EQ(sent[7], 0x01);
}

TEST_F(RegisterAccess, WriteNeedsOnlyOneReplyByte) {
  board.script(Answer::reply({0x00}));
  std::uint16_t word = 1;
  EXPECT_EQ(AccessBoardRegister(kSlot, 1, 0, 4, &word), 1);
}

TEST_F(RegisterAccess, ReadCarriesTheDataBytesOfTheLatestWrite) {
  std::uint16_t word = 300;
  ASSERT_EQ(AccessBoardRegister(kSlot, 1, 0, 4, &word), 1);
  ASSERT_EQ(AccessBoardRegister(kSlot, 0, 2, 9, &word), 1);
  const RequestBytes sent = lastRequest();
  EXPECT_EQ(sent[4], 0x09);
  EXPECT_EQ(sent[5], 0x10);
  EXPECT_EQ(sent[6], 0x2C);
  EXPECT_EQ(sent[7], 0x01);
}

TEST_F(RegisterAccess, FailedReadStillStoresTheWordOfTheLatestReply) {
  board.script(Answer::reply(registerReply(0x5A5A)));
  std::uint16_t word = 0;
  ASSERT_EQ(AccessBoardRegister(kSlot, 0, 0, 1, &word), 1);
  word = 0;
  EXPECT_EQ(AccessBoardRegister(kSlot + 1, 0, 0, 1, &word), 0);
  EXPECT_EQ(word, 0x5A5A);
}

TEST_F(RegisterAccess, NullDataGivesZeroAndSendsNothing) {
  EXPECT_EQ(AccessBoardRegister(kSlot, 0, 0, 1, nullptr), 0);
  EXPECT_EQ(AccessBoardRegister(kSlot, 1, 0, 1, nullptr), 0);
  EXPECT_EQ(board.requestCount(), 0u);
}

}  // namespace
}  // namespace bravik::test
