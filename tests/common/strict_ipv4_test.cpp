// The strict dotted-address check made before any setting goes to the board.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "parsing/strict_ipv4.h"

namespace bravik::common {
namespace {

TEST(StrictIpv4, AcceptsFourDecimalFieldsFrom0To255) {
  const struct {
    const char* text;
    std::array<std::uint8_t, 4> octets;
  } cases[] = {
      {"0.0.0.0", {0, 0, 0, 0}},   {"255.255.255.255", {255, 255, 255, 255}}, {"192.168.1.100", {192, 168, 1, 100}},
      {"10.0.0.1", {10, 0, 0, 1}}, {"255.255.255.128", {255, 255, 255, 128}}, {"1.22.133.9", {1, 22, 133, 9}},
  };
  for (const auto& accepted : cases) {
    const ParsedIpv4 parsed = parseStrictIpv4(accepted.text);
    EXPECT_TRUE(parsed.ok()) << accepted.text << ": " << parsed.problem;
    EXPECT_EQ(parsed.octets, accepted.octets) << accepted.text;
  }
}

TEST(StrictIpv4, RefusesEverythingElseSayingWhy) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "four fields"},
      {"1.2.3", "four fields, not 3"},
      {"1.2.3.4.5", "four fields, not 5"},
      {"1.2..4", "empty"},
      {"1.2.3.", "empty"},
      {".1.2.3", "empty"},
      {"256.1.1.1", "'256' is above 255"},
      {"1.1.1.1000", "'1000' is above 255"},
      {"1.1.1.0255", "leading zero"},
      {"01.2.3.4", "leading zero"},
      {"1.2.3.-4", "'-4' is not a decimal number"},
      {"1.2.3.+4", "not a decimal number"},
      {" 1.2.3.4", "not a decimal number"},
      {"1.2.3.4 ", "not a decimal number"},
      {"1.2.3.4x", "not a decimal number"},
      {"0x1.2.3.4", "not a decimal number"},
      {"a.b.c.d", "not a decimal number"},
  };
  for (const auto& refused : cases) {
    const std::string problem = parseStrictIpv4(refused.text).problem;
    ASSERT_FALSE(problem.empty()) << "'" << refused.text << "'";
    EXPECT_NE(problem.find(refused.why), std::string::npos) << problem;
    EXPECT_NE(problem.find(std::string("'") + refused.text + "'"), std::string::npos) << problem;
  }
}

}  // namespace
}  // namespace bravik::common
