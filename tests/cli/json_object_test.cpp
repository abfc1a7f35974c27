// The hand-written JSON of status --json: valid, escaped, numbers exact.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "format/json_object.h"

namespace bravik::cli {
namespace {

TEST(JsonString, EscapesWhatJsonRequires) {
  const struct {
    std::string_view text;
    const char* json;
  } cases[] = {
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\board", R"("C:\\board")"},
      {"a\nb\tc\rd", R"("a\nb\tc\rd")"},
      {"\b\f", R"("\b\f")"},
      {std::string_view("\x00\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
      {"/ and é stay", R"("/ and é stay")"},
  };
  for (const auto& escaped : cases) EXPECT_EQ(jsonString(escaped.text), escaped.json);
}

TEST(JsonNumber, ShortestTextThatReadsBackExactly) {
  const struct {
    double value;
    const char* json;
  } cases[] = {{0.0, "0"},     {3.296875, "3.296875"}, {255.99609375, "255.99609375"}, {65535.0, "65535"}, {0.1, "0.1"},
               {-2.5, "-2.5"}, {1e300, "1e+300"}};
  for (const auto& number : cases) EXPECT_EQ(jsonNumber(number.value), number.json);
}

TEST(JsonNumber, NonFiniteValuesBecomeNull) {
  EXPECT_EQ(jsonNumber(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(jsonNumber(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(jsonNumber(-std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonObject, MembersInOrderWithNestedObjectsAndEscapedKeys) {
  JsonObject inner;
  inner.integer("n", -3);
  JsonObject outer;
  outer.text("k\"ey", "v").number("x", 1.5).object("inner", inner).object("empty", JsonObject{});
  EXPECT_EQ(outer.str(), R"({"k\"ey": "v", "x": 1.5, "inner": {"n": -3}, "empty": {}})");
}

}  // namespace
}  // namespace bravik::cli
