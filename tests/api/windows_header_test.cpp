// Bravik.h beside <windows.h>, whose printer API defines SetPort as a macro: in C and in C++,
// with <windows.h> before and after the header, a call of SetPort writes the board's port setting.
#include <gtest/gtest.h>

#include "api/windows_header/set_port_callers.h"
#include "bravik_testing/board_test.h"

namespace bravik::test {
namespace {

using WindowsHeader = BoardTest;

struct Caller {
  const char* name;
  std::uint8_t (*setPort)(std::uint16_t, std::uint8_t, std::uint16_t);
};

TEST_F(WindowsHeader, SetPortReachesTheBoardWhicheverHeaderComesFirst) {
  const Caller callers[] = {{"C, <windows.h> first", setPortWindowsFirstC},
                            {"C, <windows.h> last", setPortWindowsLastC},
                            {"C++, <windows.h> first", setPortWindowsFirstCpp},
                            {"C++, <windows.h> last", setPortWindowsLastCpp}};
  std::uint16_t port = 0xA510;
  for (const Caller& caller : callers) {
    SCOPED_TRACE(caller.name);
    ++port;
    const std::size_t before = board.requestCount();
    EXPECT_EQ(caller.setPort(kSlot, 3, port), 1);
    ASSERT_EQ(board.requestCount(), before + 1);
    // A write of register 2 in bank 3, carrying the port.
    const RequestBytes sent = lastRequest();
    EXPECT_EQ(sent[0], 0xF0);
    EXPECT_EQ(sent[4], 2);
    EXPECT_EQ(sent[5], 0x80 | 3 << 3);
    EXPECT_EQ(sent[6], port & 0xFF);
    EXPECT_EQ(sent[7], port >> 8);
  }
}

}  // namespace
}  // namespace bravik::test
