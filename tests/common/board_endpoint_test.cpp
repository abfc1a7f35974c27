// HOST:PORT from --board or BRAVIK_BOARD.
#include <gtest/gtest.h>

#include "parsing/board_endpoint.h"

namespace bravik::common {
namespace {

TEST(BoardEndpoint, SplitsHostAndPort) {
  const struct {
    const char* text;
    const char* host;
    std::uint16_t port;
  } cases[] = {{"127.0.0.1:5025", "127.0.0.1", 5025},
               {"localhost:1", "localhost", 1},
               {"board-7.lab.example:65535", "board-7.lab.example", 65535}};
  for (const auto& accepted : cases) {
    const ParsedEndpoint parsed = parseBoardEndpoint(accepted.text);
    ASSERT_TRUE(parsed.ok()) << accepted.text << ": " << parsed.problem;
    EXPECT_EQ(parsed.endpoint.host, accepted.host);
    EXPECT_EQ(parsed.endpoint.port, accepted.port);
    EXPECT_EQ(parsed.endpoint.text(), accepted.text);
  }
}

TEST(BoardEndpoint, RefusesMissingOrBadParts) {
  for (const char* text :
       {"127.0.0.1", "127.0.0.1:", ":5025", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:0x13", "127.0.0.1:-1",
        "127.0.0.1:50 25", "127.0.0.256:5025", "127.0.0:5025", "bad_host:5025", "::1:5025", "[::1]:5025"}) {
    EXPECT_FALSE(parseBoardEndpoint(text).ok()) << text;
  }
}

}  // namespace
}  // namespace bravik::common
