// The hex and ASCII table of eeprom dump and i2c read.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "format/hex_text.h"

namespace bravik::cli {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(HexDump, FullLineHasOffsetPairsAndText) {
  EXPECT_EQ(hexDump(0, bytesOf("BRAVIK SIM      ")),
            "00000000: 4252 4156 494b 2053 494d 2020 2020 2020  BRAVIK SIM      \n");
}

// Where the text column of a line starts: after the offset, 16 bytes in pairs and two spaces.
constexpr std::size_t kTextColumn = 51;

TEST(HexDump, ShortLastLineKeepsTheTextColumnInPlace) {
  const std::string dump = hexDump(0, bytesOf("0123456789abcdefXYZ"));
  const std::size_t secondLine = dump.find('\n') + 1;
  EXPECT_EQ(dump.find("0123456789abcdef"), kTextColumn);
  EXPECT_EQ(dump.substr(secondLine, 17), "00000010: 5859 5a");
  EXPECT_EQ(dump.substr(secondLine + 17), std::string(kTextColumn - 17, ' ') + "XYZ\n");
}

TEST(HexDump, ShowsUnprintableBytesAsDots) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF};
  const std::string line = hexDumpLine(0, bytes);
  EXPECT_EQ(line.substr(0, 27), "00000000: 001f 207e 7f80 ff");
  EXPECT_EQ(line.substr(kTextColumn), ".. ~...");
}

TEST(HexDump, OffsetsStartAtTheFirstAddressAndAdvanceBySixteen) {
  std::vector<std::uint8_t> bytes(40);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  const std::string dump = hexDump(0xFFF8, bytes);
  EXPECT_EQ(dump.substr(0, 10), "0000fff8: ");
  EXPECT_NE(dump.find("\n00010008: 1011"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\n00010018: 2021 2223 2425 2627"), std::string::npos) << dump;
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 3);
}

TEST(HexDump, NoBytesNoLines) { EXPECT_EQ(hexDump(0x10, {}), ""); }

}  // namespace
}  // namespace bravik::cli
