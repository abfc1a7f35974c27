// The sweep's pure parts: supply text, plans and their points, the verdict of a point, the
// results read back as written, and the files made of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "parsing/stress_text.h"
#include "sweep/point_check.h"
#include "sweep/results_files.h"
#include "sweep/sweep_plan.h"
#include "sweep/sweep_results.h"

namespace bravik::cli {
namespace {

using Json = nlohmann::json;

TEST(SupplyText, VoltsInWholeMillivoltsOrOff) {
  struct Case {
    const char* text;
    std::uint32_t millivolts;
    const char* problem;  // a part of it; "" when the text is taken
  };
  for (const Case& item :
       {Case{"3.3", 3300, ""}, Case{"3.135", 3135, ""}, Case{"off", 0, ""}, Case{"0", 0, ""}, Case{"65.535", 65535, ""},
        Case{"12", 12000, ""}, Case{"3.3001", 0, "whole millivolts"}, Case{"65.536", 0, "largest"},
        Case{"-1", 0, "not a number"}, Case{"3.", 0, "not a number"}, Case{".5", 0, "not a number"},
        Case{"3,3", 0, "not a number"}, Case{"", 0, "not a number"}, Case{"99999999999999999999", 0, "largest"}}) {
    const ParsedMillivolts parsed = parseSupplyVolts(item.text);
    EXPECT_NE(parsed.problem.find(item.problem), std::string::npos) << item.text << ": " << parsed.problem;
    EXPECT_EQ(parsed.ok(), std::string(item.problem).empty()) << item.text;
    if (parsed.ok()) {
      EXPECT_EQ(parsed.millivolts, item.millivolts) << item.text;
    }
  }
  EXPECT_EQ(voltsText(3300), "3.3");
  EXPECT_EQ(voltsText(3135), "3.135");
  EXPECT_EQ(voltsText(12000), "12");
  EXPECT_EQ(voltsText(5), "0.005");
}

TEST(SweepPlan, PointsRunSupplyBySupplyQuietFirstThenEachFrequencyFromTheLowestAmplitude) {
  const SweepPlan plan = planFromDocument(Json::parse(R"({"supply_v": {"start": 3.2, "stop": 3.4, "step": 0.1},
      "noise": {"amplitudes_mv": [100, 0, 50, 50], "frequencies_hz": [1000, 10]}})"));
  const std::vector<StressSettings> points = sweepPoints(plan);
  ASSERT_EQ(points.size(), 3U * 5);
  EXPECT_EQ(points[0], (StressSettings{3200, 0, 0}));
  EXPECT_EQ(points[1], (StressSettings{3200, 50, 1000}));
  EXPECT_EQ(points[2], (StressSettings{3200, 100, 1000}));
  EXPECT_EQ(points[3], (StressSettings{3200, 50, 10}));
  EXPECT_EQ(points[14], (StressSettings{3400, 100, 10}));
  EXPECT_EQ(baselineSettings(plan), (StressSettings{3300, 0, 0}));
  // The expanded document reads back to the same plan.
  EXPECT_EQ(planDocument(planFromDocument(planDocument(plan))), planDocument(plan));
}

TEST(SweepPlan, LogFrequenciesHitBothEndsInWholeHertz) {
  EXPECT_EQ(logFrequencies(10, 1e7, 1), (std::vector<std::uint32_t>{10, 100, 1000, 10000, 100000, 1000000, 10000000}));
  EXPECT_EQ(logFrequencies(1000, 10000, 3), (std::vector<std::uint32_t>{1000, 2154, 4642, 10000}));
  EXPECT_EQ(logFrequencies(1, 2, 10), (std::vector<std::uint32_t>{1, 2}));  // repeats dropped
  EXPECT_THROW((void)logFrequencies(0, 10, 1), PlanError);
  EXPECT_THROW((void)logFrequencies(10, 1, 1), PlanError);
}

TEST(SweepPlan, FieldsTheBoardCannotTakeAreNamed) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"supply_v": [3.3001]})", "supply_v[0]: the board takes whole millivolts"},
      {R"({"supply_v": [0]})", "supply_v: 0 V is the supply off"},
      {R"({"supply_v": {"start": 3.3, "stop": 3.4}})", "supply_v.step: missing"},
      {R"({"noise": {"amplitudes_mv": [65536], "frequencies_hz": [1]}})", "noise.amplitudes_mv[0]: out of range"},
      {R"({"noise": {"amplitudes_mv": [1.5], "frequencies_hz": [1]}})",
       "noise.amplitudes_mv[0]: the board takes whole"},
      {R"({"noise": {"amplitudes_mv": [5]}})", "noise.frequencies_hz: missing"},
      {R"({"noise": {"amplitudes_mv": [5], "frequencies_hz": [4294967296]}})", "noise.frequencies_hz[0]: out of range"},
      {R"({"samples": 0})", "samples: must be 1 or more"},
      {R"({"dwell_s": -1})", "dwell_s"},
      {R"({"bank": 16})", "bank: out of range"},
      {R"({"limits": {"power_tolerance_db": -1}})", "limits.power_tolerance_db: must be 0 or above"},
      {R"({"limits": {"warning": true}})", "limits.warning: unknown field"},
      {R"({"supply": [3.3]})", "supply: unknown field"},
      {R"({"dwell_s": "1"})", "dwell_s: must be a number"},
  };
  for (const auto& [document, problem] : cases) {
    try {
      (void)planFromDocument(Json::parse(document));
      ADD_FAILURE() << document << " was taken";
    } catch (const PlanError& error) {
      EXPECT_NE(std::string(error.what()).find(problem), std::string::npos) << document << ": " << error.what();
    }
  }
}

// A sample of a one-lane module reading as it should at 3.3 V.
PointSample goodSample(double supply = 3.3) {
  PointSample sample;
  sample.boardVccV = supply;
  sample.module.supplyV = supply;
  sample.module.temperatureC = 30;
  sample.module.lanes = {{6.0, 0.5, 0.4, false, false, std::nullopt}};
  return sample;
}

PointResult judged(const std::vector<PointSample>& samples, const PointResult* baseline, SweepLimits limits = {},
                   StressSettings settings = {3300, 0, 0}) {
  PointResult point;
  point.settings = settings;
  summarise(samples, point);
  judge(point, baseline, limits);
  return point;
}

TEST(PointCheck, EachLimitMissedIsAReason) {
  const PointResult baseline = judged({goodSample(), goodSample()}, nullptr);
  ASSERT_TRUE(baseline.passed) << baseline.reasons.front();
  // `flag`: raised in one sample of two is enough; otherwise a reading, which goes by the mean.
  struct Case {
    const char* what;
    bool flag;
    std::function<void(PointSample&)> change;
    const char* reason;  // empty: the point passes
  };
  const Case cases[] = {
      {"as the baseline", false, [](PointSample&) {}, ""},
      {"power 0.9 dB down", false, [](PointSample& s) { s.module.lanes[0].txPowerMw = 0.5 * std::pow(10, -0.09); }, ""},
      {"power 1.1 dB down", false, [](PointSample& s) { s.module.lanes[0].txPowerMw = 0.5 * std::pow(10, -0.11); },
       "lane 1 TX power -1.10 dB from the baseline (tolerance 1.00 dB)"},
      {"no light", false, [](PointSample& s) { s.module.lanes[0].rxPowerMw = 0; }, "lane 1 RX power -inf dB"},
      {"bias 11 % up", false, [](PointSample& s) { s.module.lanes[0].txBiasMa = 6.66; }, "lane 1 TX bias 11.0 %"},
      {"supply reading off", false, [](PointSample& s) { s.module.supplyV = 3.5; },
       "module supply reading 3.500 V is 0.200 V from the set point 3.300 V (tolerance 0.150 V)"},
      {"board VCC off", false, [](PointSample& s) { s.boardVccV = 3.0; }, "board VCC reading 3.000 V"},
      {"rx los", true, [](PointSample& s) { s.module.lanes[0].rxLos = true; }, "lane 1: RX LOS"},
      {"tx fault", true, [](PointSample& s) { s.module.lanes[0].txFault = true; }, "lane 1: TX fault"},
      {"loss of lock", true, [](PointSample& s) { s.module.lanes[0].lossOfLock = true; }, "lane 1: CDR loss of lock"},
      {"alarm", true, [](PointSample& s) { s.module.alarms = {"supply_v high_alarm"}; },
       "module alarm: supply_v high_alarm"},
      {"warning, not checked", true, [](PointSample& s) { s.module.warnings = {"supply_v high_warning"}; }, ""},
      {"gone", true,
       [](PointSample& s) {
         s.module = ModuleSnapshot{};
         s.module.answered = false;
       },
       "the module did not answer at 0xA0"},
  };
  for (const Case& item : cases) {
    PointSample changed = goodSample();
    item.change(changed);
    const PointResult point = judged({item.flag ? goodSample() : changed, changed}, &baseline);
    if (item.reason[0] == 0) {
      EXPECT_TRUE(point.passed) << item.what << ": " << (point.reasons.empty() ? "" : point.reasons.front());
      continue;
    }
    EXPECT_FALSE(point.passed) << item.what;
    bool found = false;
    for (const std::string& reason : point.reasons) found = found || reason.find(item.reason) == 0;
    EXPECT_TRUE(found) << item.what << ": " << (point.reasons.empty() ? "no reason" : point.reasons.front());
  }
}

TEST(PointCheck, WarningsAndFlagsCountOnlyWhereThePlanSaysAndFlagsNotReportedStayUnknown) {
  PointSample sample = goodSample();
  sample.module.warnings = {"lane 1 tx_power_mw low_warning"};
  sample.module.lanes[0].rxLos = true;
  SweepLimits limits;
  limits.warnings = true;
  limits.linkFlags = false;
  const PointResult point = judged({sample}, nullptr, limits);
  EXPECT_EQ(point.reasons, (std::vector<std::string>{"module warning: lane 1 tx_power_mw low_warning"}));
  EXPECT_FALSE(point.lanes[0].lossOfLock.has_value());
  EXPECT_TRUE(*point.lanes[0].rxLos);
}

BoardResults sampleResults() {
  BoardResults results;
  results.board = "127.0.0.1:5000";
  results.module = {"sff-8472", "SFP", "VENDOR, \"quoted\"", "PART", "SERIAL", 1};
  results.plan = planFromDocument(Json::parse(R"({"noise": {"amplitudes_mv": [0, 50], "frequencies_hz": [1000]}})"));
  results.plannedPoints = sweepPoints(results.plan).size();
  results.startedAt = "2027-01-02T21:00:00.000Z";
  results.finishedAt = "2027-01-02T21:00:01.000Z";
  results.baseline = judged({goodSample()}, nullptr);
  PointSample noisy = goodSample();
  noisy.module.lanes[0].rxLos = true;
  results.points = {judged({goodSample()}, &*results.baseline),
                    judged({noisy}, &*results.baseline, {}, {3300, 50, 1000})};
  results.points[0].index = 1;
  results.points[1].index = 2;
  return results;
}

TEST(SweepResults, ReadBackAsWrittenAndTheVerdictNeedsEveryPoint) {
  const BoardResults results = sampleResults();
  EXPECT_EQ(results.verdict(), "fail");
  const Json json = Json::parse(resultsJson(results).dump());
  EXPECT_EQ(json["summary"], Json::parse(R"({"planned": 2, "run": 2, "failed": 1})"));
  EXPECT_TRUE(json["points"][0]["module"]["lanes"][0]["loss_of_lock"].is_null());
  const BoardResults back = resultsFromJson(json);
  EXPECT_EQ(resultsJson(back), resultsJson(results));

  BoardResults passing = results;
  passing.points.pop_back();
  EXPECT_EQ(passing.verdict(), "fail");  // a planned point not run
  passing.plannedPoints = 1;
  EXPECT_EQ(passing.verdict(), "pass");
  passing.stopped = "interrupted";
  EXPECT_EQ(passing.verdict(), "fail");
  EXPECT_THROW((void)resultsFromJson(Json::parse(R"({"schema": "other"})")), PlanError);
}

TEST(SweepResults, CsvAndJunitQuoteWhatTheyCarry) {
  BoardResults results = sampleResults();
  results.points[1].reasons.push_back("a reason with \"quotes\", a comma & <angles>");
  const std::string csv = resultsCsv(results);
  EXPECT_NE(csv.find("\"lane 1: RX LOS; a reason with \"\"quotes\"\", a comma & <angles>\""), std::string::npos) << csv;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);  // header, baseline, two points
  const std::string junit = resultsJunit(results);
  EXPECT_NE(junit.find("tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"0\""), std::string::npos) << junit;
  EXPECT_NE(junit.find("name=\"point 2: 3.3 V, 50 mV at 1000 Hz\""), std::string::npos) << junit;
  EXPECT_NE(junit.find("&quot;quotes&quot;, a comma &amp; &lt;angles&gt;"), std::string::npos) << junit;
  EXPECT_EQ(junit.find("<angles>"), std::string::npos);
}

}  // namespace
}  // namespace bravik::cli
