// Tables, sample lines, CSV, timestamps, the progress bar and hexadecimal numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "format/hex_text.h"
#include "format/progress_bar.h"
#include "format/readings_format.h"
#include "format/text_table.h"
#include "model/readings.h"

namespace bravik::cli {
namespace {

TEST(TextTable, ColumnsAsWideAsTheirWidestCellWithoutTrailingSpaces) {
  const std::string table =
      formatTable({{"VCC", "3.2969", "V"}, {"Current sense", "165", ""}, {"Temp"}}, {Align::left, Align::right});
  EXPECT_EQ(table,
            "VCC            3.2969  V\n"
            "Current sense     165\n"
            "Temp\n");
}

TEST(Timestamp, UtcWithMillisecondsAcrossDatesAndBeforeTheEpoch) {
  using std::chrono::milliseconds;
  const struct {
    std::int64_t sinceEpoch;
    const char* text;
  } cases[] = {{0, "1970-01-01T00:00:00.000Z"},
               {1705314030123, "2024-01-15T10:20:30.123Z"},
               {1709251199999, "2024-02-29T23:59:59.999Z"},
               // Time before 1970 rounds down, not toward zero.
               {-1, "1969-12-31T23:59:59.999Z"}};
  for (const auto& time : cases) {
    const std::chrono::system_clock::time_point point{
        std::chrono::duration_cast<std::chrono::system_clock::duration>(milliseconds(time.sinceEpoch))};
    EXPECT_EQ(utcTimestamp(point), time.text);
  }
}

Readings sampleReadings() { return {3.296875, 3.28515625, 3.26953125, 3.27734375, 300, 54, 109, 82, 6400}; }

TEST(ReadingsFormat, VoltsWithFourDecimalsUnscaledAsIntegers) {
  const std::vector<TableRow> rows = readingRows(sampleReadings());
  ASSERT_EQ(rows.size(), kChannels.size());
  EXPECT_EQ(rows[0], (TableRow{"VCC", "3.2969", "V"}));
  EXPECT_EQ(rows[4], (TableRow{"Current sense", "300", "mA"}));
  EXPECT_EQ(rows[8], (TableRow{"Temperature", "6400", "0.1 C"}));
}

// Where each word of the text ends.
std::vector<std::size_t> wordEnds(const std::string& text) {
  std::vector<std::size_t> ends;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != ' ' && (at + 1 == text.size() || text[at + 1] == ' ')) ends.push_back(at);
  }
  return ends;
}

TEST(ReadingsFormat, SampleLinesEndEachValueWhereItsHeadingEnds) {
  const std::string header = sampleHeaderLine();
  const std::string line = sampleLine("2024-01-15T10:20:30.123Z", {255.99609375, 0, 0, 0, 65535, 0, 0, 0, 65535});
  EXPECT_EQ(header.size(), line.size());
  const std::vector<std::size_t> valueEnds = wordEnds(line);
  ASSERT_EQ(valueEnds.size(), 1 + kChannels.size()) << line;
  const std::vector<std::size_t> headingEnds = wordEnds(header);
  for (std::size_t value = 1; value < valueEnds.size(); ++value) {
    EXPECT_NE(std::find(headingEnds.begin(), headingEnds.end(), valueEnds[value]), headingEnds.end())
        << "value " << value << " ends at " << valueEnds[value] << "\n"
        << header << "\n"
        << line;
  }
}

TEST(ReadingsFormat, CsvHeaderNamesEveryColumnAndValuesAreExact) {
  EXPECT_EQ(csvHeaderLine(),
            "timestamp,vcc,vcc1,vcctx,vccrx,current_sense,vcc1_current,vcctx_current,vccrx_current,temperature");
  EXPECT_EQ(csvLine("2024-01-15T10:20:30.123Z", sampleReadings()),
            "2024-01-15T10:20:30.123Z,3.296875,3.28515625,3.26953125,3.27734375,300,54,109,82,6400");
}

TEST(NetworkWords, EarlierOctetInTheLowByte) {
  EXPECT_EQ(dottedTextFromWords(0xA8C0, 0x6401), "192.168.1.100");
  // Sixteen bytes of text, too long for the library's readers.
  EXPECT_EQ(dottedTextFromWords(0xFFFF, 0x80FF), "255.255.255.128");
  EXPECT_EQ(dottedTextFromWords(0, 0), "0.0.0.0");
}

TEST(ProgressBar, FillsInProportionAndNeverBeyondFull) {
  EXPECT_EQ(ProgressBar::render("dump", 0, 200), "dump [........................................]   0%");
  EXPECT_EQ(ProgressBar::render("dump", 100, 200), "dump [####################....................]  50%");
  EXPECT_EQ(ProgressBar::render("dump", 250, 200), "dump [########################################] 100%");
}

TEST(HexText, UpperCaseDigitsPaddedToTheWidth) {
  EXPECT_EQ(hexText(0x1000, 4), "0x1000");
  EXPECT_EQ(hexText(0x5A, 4), "0x005A");
  EXPECT_EQ(decimalAndHex(3300, 4), "3300 (0x0CE4)");
  EXPECT_EQ(decimalAndHex(0x12345, 4), "74565 (0x12345)");
}

}  // namespace
}  // namespace bravik::cli
