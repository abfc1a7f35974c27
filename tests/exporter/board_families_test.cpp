// The readings series as a scrape shows them: every rail of every bank of a board that is up,
// nothing of a board that is down.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <prometheus/text_serializer.h>

#include "metrics/board_families.h"

namespace bravik::exporter {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string scrape(const std::vector<std::shared_ptr<const BoardState>>& boards) {
  return prometheus::TextSerializer().Serialize(boardFamilies(boards));
}

PollStatus upStatus() {
  PollStatus status;
  status.polled = true;
  status.up = true;
  status.durationSeconds = 0.25;
  status.failures = 2;
  status.lastPollSeconds = 1700000000;
  status.lastSuccessSeconds = 1700000000;
  return status;
}

BankReadings bankReadings(std::uint8_t bank) {
  BankReadings readings;
  readings.bank = bank;
  readings.volts = {3.30078125, 3.28515625, 3.2734375, 3.28125};
  readings.currents = {248, 55, 110, 83};
  readings.temperature = 262;
  return readings;
}

TEST(BoardFamilies, ServesEveryRailOfEveryBankOfABoardThatIsUp) {
  auto up = std::make_shared<BoardState>("rack/a");
  up->publish(upStatus(), BoardReadings{{bankReadings(0), bankReadings(5)}, std::nullopt});
  auto down = std::make_shared<BoardState>("rack/b");
  down->publish(upStatus(), BoardReadings{{bankReadings(0)}, std::nullopt});
  PollStatus failed = upStatus();
  failed.up = false;
  down->publish(failed, std::nullopt);
  const std::string text = scrape({up, down});
  for (const char* line : {
           "# HELP bravik_supply_volts ",
           "# TYPE bravik_supply_volts gauge",
           R"(bravik_supply_volts{board="rack/a",bank="0",rail="vcc"} 3.30078125)",
           R"(bravik_supply_volts{board="rack/a",bank="5",rail="vccrx"} 3.28125)",
           R"(bravik_current_raw{board="rack/a",bank="0",rail="sense"} 248)",
           R"(bravik_current_raw{board="rack/a",bank="5",rail="vcctx"} 110)",
           R"(bravik_temperature_raw{board="rack/a",bank="5"} 262)",
       }) {
    EXPECT_THAT(text, HasSubstr(line));
  }
  EXPECT_THAT(text, Not(HasSubstr(R"(bravik_supply_volts{board="rack/b")")));
  EXPECT_THAT(text, HasSubstr(R"(bravik_up{board="rack/b"} 0)"));
  EXPECT_THAT(text, Not(HasSubstr("bravik_module")));
}

TEST(BoardFamilies, PollSeriesOfABoardBeforeAndAfterItsFirstPoll) {
  auto fresh = std::make_shared<BoardState>("fresh");
  auto polled = std::make_shared<BoardState>("polled");
  polled->publish(upStatus(), BoardReadings{});
  const std::string text = scrape({fresh, polled});
  for (const char* line : {
           R"(bravik_up{board="fresh"} 0)",
           R"(bravik_poll_failures_total{board="fresh"} 0)",
           "# TYPE bravik_poll_failures_total counter",
           R"(bravik_up{board="polled"} 1)",
           R"(bravik_poll_duration_seconds{board="polled"} 0.25)",
           R"(bravik_poll_failures_total{board="polled"} 2)",
           R"(bravik_last_poll_timestamp_seconds{board="polled"} 1700000000)",
           R"(bravik_last_success_timestamp_seconds{board="polled"} 1700000000)",
       }) {
    EXPECT_THAT(text, HasSubstr(line));
  }
  // No timestamp claims a poll that has not ended.
  for (const char* absent :
       {R"(bravik_last_poll_timestamp_seconds{board="fresh"})",
        R"(bravik_last_success_timestamp_seconds{board="fresh"})", R"(bravik_poll_duration_seconds{board="fresh"})"}) {
    EXPECT_THAT(text, Not(HasSubstr(absent)));
  }
}

TEST(BoardFamilies, ServesTheModule) {
  ModuleReadings module;
  module.identity = {"cmis", "ACME", "OSFP-1", "SN9", "A"};
  module.temperatureCelsius = 40.25;
  module.lanes = {{0.006, 0.0005, std::nullopt}};
  module.flags = {{"temperature", "high_alarm", 0, true}, {"rx_power", "low_warning", 1, false}};
  auto board = std::make_shared<BoardState>("b");
  board->publish(upStatus(), BoardReadings{{bankReadings(0)}, module});
  const std::string text = scrape({board});
  for (
      const char* line : {
          R"(bravik_module_info{board="b",type="cmis",vendor="ACME",part_number="OSFP-1",serial_number="SN9",revision="A"} 1)",
          R"(bravik_module_temperature_celsius{board="b"} 40.25)",
          R"(bravik_module_tx_bias_amperes{board="b",lane="1"} 0.006)",
          R"(bravik_module_tx_power_watts{board="b",lane="1"} 0.0005)",
          R"(bravik_module_alarm{board="b",quantity="temperature",limit="high_alarm",lane=""} 1)",
          R"(bravik_module_alarm{board="b",quantity="rx_power",limit="low_warning",lane="1"} 0)",
      }) {
    EXPECT_THAT(text, HasSubstr(line));
  }
  // No reading the module lacks: neither its supply nor lane 1's received power.
  EXPECT_THAT(text, Not(HasSubstr("bravik_module_supply_volts{")));
  EXPECT_THAT(text, Not(HasSubstr("bravik_module_rx_power_watts{")));
}

}  // namespace
}  // namespace bravik::exporter
