// Dotted text to integers, integers to pair words, pair words back to text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netconfig/dotted_address.h"

namespace bravik::netconfig {
namespace {

struct SplitCase {
  std::string text;
  std::vector<std::int32_t> fields;
};

// What the setters see of a text: its first four fields' values (0 past the text's fields) and how
// many fields there are in all.
DottedFields expectedFields(const std::vector<std::int32_t>& all) {
  DottedFields fields;
  for (std::size_t i = 0; i < all.size() && i < kOctetCount; ++i) fields.leading[i] = all[i];
  fields.count = all.size();
  return fields;
}

TEST(SplitDottedFields, FieldsAndTheirValues) {
  const SplitCase cases[] = {
      {"192.168.1.10", {192, 168, 1, 10}},
      {"", {}},
      {"7", {7}},
      {"10.1", {10, 1}},
      {"1.2.3.4.5", {1, 2, 3, 4, 5}},
      {"1..2.3", {1, 0, 2, 3}},
      {"1.2.3.", {1, 2, 3, 0}},
      {".", {0, 0}},
      {"...", {0, 0, 0, 0}},
      {" 7.+8.-9.10x", {7, 8, -9, 10}},
      {"abc.1", {0, 1}},
      {"010.001", {10, 1}},
      {"\t\n12", {12}},
      {"\v\f\r 3", {3}},
      {"4x.1 2.0x1F", {4, 1, 0}},
      {"+-5.- 5.+.-", {0, 0, 0, 0}},
      {"99999999999", {2147483647}},
      {"-99999999999", {-2147483647 - 1}},
      {"2147483647.2147483648.-2147483648.-2147483649", {2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1}},
      {"000000000000000000000000000001", {1}},
      {std::string(5000, '9'), {2147483647}},
      {"\xA0"
       "5.5",
       {0, 5}},
      {"1:2.3", {1, 3}},
      {"1.2.3.4.5.6.7.8.9", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.text);
    const DottedFields fields = splitDottedFields(c.text.c_str());
    const DottedFields expected = expectedFields(c.fields);
    EXPECT_EQ(fields.count, expected.count);
    EXPECT_EQ(fields.leading, expected.leading);
  }
  // A long text is counted to its end without keeping its fields.
  std::string manyDots(100000, '.');
  EXPECT_EQ(splitDottedFields(manyDots.c_str()).count, manyDots.size() + 1);
}

TEST(PackOctetPair, SixteenBitArithmetic) {
  struct Case {
    std::int32_t low;
    std::int32_t high;
    std::uint16_t word;
  };
  const Case cases[] = {
      {192, 168, 0xA8C0},     {1, 10, 0x0A01},         {300, 0, 0x012C},
      {4, 300, 0x2C04},       {256, 2, 0x0300},        {1, 256, 0x0001},
      {3, -1, 0xFF03},        {-1, 5, 0xFFFF},         {0, 0, 0},
      {255, 255, 0xFFFF},     {2147483647, 0, 0xFFFF}, {-2147483647 - 1, -2147483647 - 1, 0x0000},
      {65536 + 7, 1, 0x0107},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(packOctetPair(c.low, c.high), c.word) << c.low << ", " << c.high;
  }
}

TEST(FormatDottedAddress, PlainDecimalOctets) {
  struct Case {
    std::uint16_t first;
    std::uint16_t second;
    std::string text;
  };
  const Case cases[] = {
      {0, 0, "0.0.0.0"},
      {0xFFFF, 0xFFFF, "255.255.255.255"},
      {0x012C, 0, "44.1.0.0"},
      {0xFFFF, 0x00FF, "255.255.255.0"},
      {0xA8C0, 0x0A01, "192.168.1.10"},
      {0x0A09, 0x6463, "9.10.99.100"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatDottedAddress(c.first, c.second).view(), c.text);
  }
}

TEST(DottedAddress, PlainTextsSurviveTheRoundTrip) {
  for (const char* text : {"0.0.0.0", "192.168.1.10", "10.0.0.1", "255.255.255.255", "1.22.133.4"}) {
    const DottedFields fields = splitDottedFields(text);
    ASSERT_EQ(fields.count, kOctetCount);
    const auto& octets = fields.leading;
    EXPECT_EQ(formatDottedAddress(packOctetPair(octets[0], octets[1]), packOctetPair(octets[2], octets[3])).view(),
              text);
  }
}

}  // namespace
}  // namespace bravik::netconfig
