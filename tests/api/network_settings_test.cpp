// The board's address, mask and gateway: register order and words of the setters, texts of the
// readers, and that a reader stays inside its 15 bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Bravik.h"
#include "bravik_testing/board_test.h"

namespace bravik::test {
namespace {

using NetworkSettings = BoardTest;

using Setter = std::uint8_t (*)(std::uint16_t, const char*);
using Reader = std::uint8_t (*)(std::uint16_t, char*);

struct RegisterWrite {
  std::uint8_t reg;
  std::uint8_t low;
  std::uint8_t high;
};

// The register writes that the board received from request `from` on.
std::vector<RegisterWrite> writesOf(const FakeBoard& board, std::size_t from) {
  std::vector<RegisterWrite> writes;
  const std::vector<Request> requests = board.requests();
  for (std::size_t number = from; number < requests.size(); ++number) {
    const Request& request = requests[number];
    const auto& b = request.bytes;
    EXPECT_TRUE(protocol::isRegisterFrame(b));
    EXPECT_TRUE(protocol::isRegisterWrite(b));
    EXPECT_EQ(protocol::bankNamed(b), protocol::reg::kNetworkBank) << "a write in bank 0";
    EXPECT_LT(protocol::registerNamed(b), 256);
    writes.push_back({static_cast<std::uint8_t>(protocol::registerNamed(b)), b[protocol::kDataWordOffset],
                      b[protocol::kDataWordOffset + 1]});
  }
  return writes;
}

struct SetterCase {
  const char* name;
  Setter setter;
  const char* text;
  std::vector<RegisterWrite> writes;
};

TEST_F(NetworkSettings, SettersWriteBothWordsInTheBoardsOrder) {
  const SetterCase cases[] = {
      {"address", ChangeIPConfiguration, "192.168.1.10", {{4, 0xC0, 0xA8}, {3, 0x01, 0x0A}}},
      {"mask", SetEthIPMask, "255.255.255.0", {{5, 0xFF, 0x00}, {6, 0xFF, 0xFF}}},
      {"gateway", SetEthIPGateway, "192.168.1.1", {{7, 0x01, 0x01}, {8, 0xC0, 0xA8}}},
      {"extra field ignored", ChangeIPConfiguration, "1.2.3.4.5", {{4, 1, 2}, {3, 3, 4}}},
      {"empty last field", ChangeIPConfiguration, "1.2.3.", {{4, 1, 2}, {3, 3, 0}}},
      {"octet above 255", ChangeIPConfiguration, "1.2.3.300", {{4, 0x01, 0x02}, {3, 0x03, 0x2C}}},
      {"white space and signs", SetEthIPGateway, " 7.+8.-9.10x", {{7, 0xF7, 0xFF}, {8, 7, 8}}},
  };
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = board.requestCount();
    EXPECT_EQ(c.setter(kSlot, c.text), 1);
    const std::vector<RegisterWrite> writes = writesOf(board, before);
    ASSERT_EQ(writes.size(), c.writes.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(writes[i].reg, c.writes[i].reg) << "write " << i;
      EXPECT_EQ(writes[i].low, c.writes[i].low) << "write " << i;
      EXPECT_EQ(writes[i].high, c.writes[i].high) << "write " << i;
    }
  }
}

TEST_F(NetworkSettings, SettersRefuseTextsOfFewerThanFourFieldsAndNull) {
  for (const Setter setter : {ChangeIPConfiguration, SetEthIPMask, SetEthIPGateway}) {
    for (const char* text : {"10.1", "1.2.3", "", "...x"}) {
      SCOPED_TRACE(text);
      const bool fourFields = std::string(text) == "...x";
      EXPECT_EQ(setter(kSlot, text), fourFields ? 1 : 0);
    }
    EXPECT_EQ(setter(kSlot, nullptr), 0);
  }
  // Only the three four-field texts went out, two writes each.
  EXPECT_EQ(board.requestCount(), 6u);
}

struct ReaderCase {
  const char* name;
  Reader reader;
  std::uint8_t firstRegister;
  std::uint8_t secondRegister;
};

const ReaderCase kReaders[] = {
    {"address", readIPConfiguration, 4, 3},
    {"mask", readIPMask, 6, 5},
    {"gateway", readGateway, 8, 7},
};

constexpr char kUntouched = '#';
using GuardedBuffer = std::array<char, 16>;  // 15 bytes for the reader, one guard byte

GuardedBuffer freshBuffer() {
  GuardedBuffer buffer;
  buffer.fill(kUntouched);
  return buffer;
}

TEST_F(NetworkSettings, ReadersReadFirstWordFirstAndFormatTheText) {
  struct TextCase {
    std::uint16_t first;
    std::uint16_t second;
    std::string text;
  };
  const TextCase texts[] = {
      {0xA8C0, 0x0A01, "192.168.1.10"}, {0xFFFF, 0x00FF, "255.255.255.0"},  {0, 0, "0.0.0.0"},
      {0x0201, 0x2C03, "1.2.3.44"},     {0x6464, 0x6463, "100.100.99.100"},
  };
  for (const ReaderCase& reader : kReaders) {
    for (const TextCase& t : texts) {
      SCOPED_TRACE(::testing::Message() << reader.name << " " << t.text);
      const std::size_t before = board.requestCount();
      board.script({Answer::reply(registerReply(t.first)), Answer::reply(registerReply(t.second))});
      GuardedBuffer buffer = freshBuffer();
      EXPECT_EQ(reader.reader(kSlot, buffer.data()), 1);
      EXPECT_EQ(std::string(buffer.data()), t.text);
      // The NUL ends the text; every byte after it is as it was.
      for (std::size_t i = t.text.size() + 1; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kUntouched) << i;
      const auto all = board.requests();
      ASSERT_EQ(all.size(), before + 2);
      EXPECT_EQ(all[before].bytes[4], reader.firstRegister);
      EXPECT_EQ(all[before + 1].bytes[4], reader.secondRegister);
      EXPECT_EQ(all[before].bytes[5], 0x00);
    }
  }
}

TEST_F(NetworkSettings, TextThatNeedsSixteenBytesLeavesTheEmptyTextAndGivesZero) {
  for (const ReaderCase& reader : kReaders) {
    SCOPED_TRACE(reader.name);
    board.script({Answer::reply(registerReply(0xFFFF)), Answer::reply(registerReply(0x80FF))});
    GuardedBuffer buffer = freshBuffer();
    EXPECT_EQ(reader.reader(kSlot, buffer.data()), 0);
    EXPECT_EQ(buffer[0], '\0');
    for (std::size_t i = 1; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kUntouched) << i;
  }
}

TEST_F(NetworkSettings, NullBufferGivesZeroAndSendsNothing) {
  for (const ReaderCase& reader : kReaders) EXPECT_EQ(reader.reader(kSlot, nullptr), 0);
  EXPECT_EQ(board.requestCount(), 0u);
}

}  // namespace
}  // namespace bravik::test
