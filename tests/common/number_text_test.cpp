// Numbers as users type them: decimal or 0x hex, nothing else, within the range asked for.
#include <gtest/gtest.h>

#include "parsing/number_text.h"

namespace bravik::common {
namespace {

struct Accepted {
  const char* text;
  std::uint64_t maximum;
  std::uint64_t value;
};

TEST(NumberText, ReadsDecimalAndHexUpToTheMaximum) {
  const Accepted cases[] = {
      {"0", 15, 0},
      {"15", 15, 15},
      {"0xF", 15, 15},
      {"0Xf", 15, 15},
      {"0x0f", 15, 15},
      {"010", 15, 10},
      {"00", 15, 0},
      {"2047", 2047, 2047},
      {"0x7FF", 2047, 2047},
      {"65535", 65535, 65535},
      {"0xffff", 65535, 65535},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
  };
  for (const Accepted& accepted : cases) {
    const ParsedNumber number = parseNumber(accepted.text, accepted.maximum);
    EXPECT_TRUE(number.ok()) << accepted.text << ": " << number.problem;
    EXPECT_EQ(number.value, accepted.value) << accepted.text;
  }
}

TEST(NumberText, RefusesTextThatIsNotExactlyANumber) {
  for (const char* text : {"", "0x", "x10", "-1", "+1", " 1", "1 ", "1.0", "1e3", "0x1g", "12a", "0b1", "٣"}) {
    const ParsedNumber number = parseNumber(text, UINT64_MAX);
    EXPECT_FALSE(number.ok()) << "'" << text << "'";
    EXPECT_NE(number.problem.find("not a number"), std::string::npos) << number.problem;
  }
}

TEST(NumberText, RefusesValuesAboveTheMaximumNamingIt) {
  const struct {
    const char* text;
    std::uint64_t maximum;
  } cases[] = {{"16", 15},
               {"0x10", 15},
               {"2048", 2047},
               {"65536", 65535},
               {"256", 255},
               // Beyond 64 bits: no wrap-around into range.
               {"18446744073709551616", 255},
               {"0x10000000000000000", 255}};
  for (const auto& refused : cases) {
    const ParsedNumber number = parseNumber(refused.text, refused.maximum);
    EXPECT_FALSE(number.ok()) << refused.text;
    EXPECT_NE(number.problem.find("largest value, " + std::to_string(refused.maximum)), std::string::npos)
        << number.problem;
  }
}

}  // namespace
}  // namespace bravik::common
