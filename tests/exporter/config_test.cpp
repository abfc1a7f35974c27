// The exporter's config: YAML boards and --board flags, and every refusal naming its line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/exporter_config.h"

namespace bravik::exporter {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

TEST(ExporterConfig, ReadsBoardsWithTheirDefaults) {
  const auto boards = parseConfigText(R"(
poll_interval: 2s
boards:
  - name: rack1/a
    address: 127.0.0.1:5000
  - name: rack1/b
    address: board-7.lab.example:5001
    banks: [3, 0]
    module: true
    poll_interval: 500ms
)",
                                      "lab.yml");
  ASSERT_EQ(boards.size(), 2U);
  EXPECT_EQ(boards[0].name, "rack1/a");
  EXPECT_EQ(boards[0].address(), "127.0.0.1:5000");
  EXPECT_EQ(boards[0].banks, std::vector<std::uint8_t>{0});
  EXPECT_FALSE(boards[0].module);
  EXPECT_EQ(boards[0].pollInterval, 2s);
  EXPECT_EQ(boards[1].host, "board-7.lab.example");
  EXPECT_EQ(boards[1].port, 5001);
  EXPECT_EQ(boards[1].banks, (std::vector<std::uint8_t>{3, 0}));
  EXPECT_TRUE(boards[1].module);
  EXPECT_EQ(boards[1].pollInterval, 500ms);
}

TEST(ExporterConfig, AnEmptyFileOrListHasNoBoards) {
  EXPECT_TRUE(parseConfigText("", "empty.yml").empty());
  EXPECT_TRUE(parseConfigText("boards: []\n", "empty.yml").empty());
  EXPECT_TRUE(parseConfigText("# boards come later\nboards:\n", "empty.yml").empty());
}

TEST(ExporterConfig, RefusesBadFilesWithTheLineAndTheReason) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"boards:\n  - name: a\n    address: 127.0.0.1:5000\n    colour: red\n",
       "lab.yml:4: unknown key 'colour' in a board"},
      {"poll-interval: 1s\n", "lab.yml:1: unknown key 'poll-interval' in the config"},
      {"boards:\n  - name: a\n    address: 127.0.0.1:5000\n  - name: a\n    address: 127.0.0.1:5001\n",
       "lab.yml:4: board name 'a' is used twice"},
      {"boards:\n  - name: a\n    address: 127.0.0.300:5000\n", "lab.yml:3: bad address:"},
      {"boards:\n  - name: a\n    address: 127.0.0.1\n", "lab.yml:3: bad address: '127.0.0.1' is not HOST:PORT"},
      {"boards:\n  - name: a\n    address: 127.0.0.1:65536\n",
       "lab.yml:3: bad address: '127.0.0.1:65536': the port must be a number from 1 to 65535"},
      {"boards:\n  - name: a\n    address: 127.0.0.1:0\n", "lab.yml:3: bad address:"},
      {"boards:\n  - address: 127.0.0.1:5000\n", "lab.yml:2: a board has no name"},
      {"boards:\n  - name: a\n", "lab.yml:2: board 'a' has no address"},
      {"boards:\n  - name: a b\n    address: 127.0.0.1:5000\n", "lab.yml:2: board name 'a b' must be"},
      {"boards:\n  - name: a\n    address: 127.0.0.1:5000\n    banks: [16]\n",
       "lab.yml:4: bank '16' is not a number from 0 to 15"},
      {"boards:\n  - name: a\n    address: 127.0.0.1:5000\n    banks: [1, 1]\n", "lab.yml:4: bank 1 listed twice"},
      {"boards:\n  - name: a\n    address: 127.0.0.1:5000\n    banks: []\n", "lab.yml:4: banks must be a list"},
      {"boards:\n  - name: a\n    address: 127.0.0.1:5000\n    module: maybe\n",
       "lab.yml:4: module must be true or false"},
      {"boards:\n  - name: a\n    address: 127.0.0.1:5000\n    poll_interval: 10ms\n",
       "lab.yml:4: poll_interval '10ms' is outside 100ms to 1h"},
      {"poll_interval: soon\n", "lab.yml:1: poll_interval 'soon' is no duration"},
      {"boards:\n  - name: a\n    address: 127.0.0.1:5000\n    name: b\n", "lab.yml:4: key 'name' given twice"},
      {"boards: {name: a}\n", "lab.yml:1: boards must be a list"},
      {"- a\n- b\n", "lab.yml:1: the config must be a map"},
      {"boards:\n  - name: [a\n", "lab.yml:3: not YAML:"},
  };
  for (const auto& refused : cases) {
    try {
      (void)parseConfigText(refused.text, "lab.yml");
      ADD_FAILURE() << "accepted: " << refused.text;
    } catch (const ConfigError& error) {
      EXPECT_THAT(error.what(), HasSubstr(refused.error)) << refused.text;
      EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos) << "one line: " << error.what();
    }
  }
}

TEST(ExporterConfig, AFileThatCannotBeReadIsNamed) {
  EXPECT_THROW(
      {
        try {
          (void)loadConfigFile("/nonexistent/exporter.yml");
        } catch (const ConfigError& error) {
          EXPECT_STREQ(error.what(), "/nonexistent/exporter.yml: cannot be read");
          throw;
        }
      },
      ConfigError);
}

TEST(ExporterConfig, BoardFlags) {
  const BoardConfig board = parseBoardFlag("bench=127.0.0.1:5025");
  EXPECT_EQ(board.name, "bench");
  EXPECT_EQ(board.address(), "127.0.0.1:5025");
  EXPECT_EQ(board.banks, std::vector<std::uint8_t>{0});
  EXPECT_EQ(board.pollInterval, kDefaultPollInterval);
  for (const char* text : {"127.0.0.1:5025", "=127.0.0.1:5025", "a=127.0.0.1", "a=127.0.0.1:70000", "a b=h:1"}) {
    EXPECT_THROW((void)parseBoardFlag(text), ConfigError) << text;
  }
}

TEST(ExporterConfig, NamesAreUniqueAcrossFileAndFlagsAndSlotsSuffice) {
  std::vector<BoardConfig> boards{parseBoardFlag("a=127.0.0.1:1"), parseBoardFlag("b=127.0.0.1:2")};
  EXPECT_NO_THROW(checkBoards(boards));
  boards.push_back(parseBoardFlag("a=127.0.0.1:3"));
  EXPECT_THROW(checkBoards(boards), ConfigError);
  EXPECT_THROW(checkBoards(std::vector<BoardConfig>(kMostBoards + 1)), ConfigError);
}

TEST(ExporterConfig, Durations) {
  const struct {
    const char* text;
    std::chrono::milliseconds expected;
  } accepted[] = {{"1s", 1s}, {"500ms", 500ms}, {"1.5s", 1500ms}, {"2m", 2min}, {"1h", 1h}, {"3", 3s}};
  for (const auto& duration : accepted) EXPECT_EQ(parseDuration(duration.text), duration.expected) << duration.text;
  for (const char* text : {"", "s", "ms", "-1s", "+1s", "1 s", "1d", "1e400s", "nan", "inf"}) {
    EXPECT_FALSE(parseDuration(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace bravik::exporter
