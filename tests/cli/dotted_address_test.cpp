// The strict dotted-address check made before any setting goes to the board.
#include <gtest/gtest.h>

#include "parsing/dotted_address.h"

namespace bravik::cli {
namespace {

TEST(DottedAddress, AcceptsFourDecimalFieldsFrom0To255) {
  for (const char* text : {"0.0.0.0", "255.255.255.255", "192.168.1.100", "10.0.0.1", "255.255.255.128", "1.22.133.9"}) {
    EXPECT_EQ(dottedAddressProblem(text), std::nullopt) << text;
  }
}

TEST(DottedAddress, RefusesEverythingElseSayingWhy) {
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
    const auto problem = dottedAddressProblem(refused.text);
    ASSERT_TRUE(problem.has_value()) << "'" << refused.text << "'";
    EXPECT_NE(problem->find(refused.why), std::string::npos) << *problem;
    EXPECT_NE(problem->find(std::string("'") + refused.text + "'"), std::string::npos) << *problem;
  }
}

}  // namespace
}  // namespace bravik::cli
