// The simulated module's response to its supply: the noise tolerance mask, the upset above it,
// the drift of bias and powers with the supply, the lanes dark below 2.7 V.
#include <gtest/gtest.h>

#include <array>

#include "model/module_readings.h"
#include "model/noise_tolerance.h"

namespace bravik::board {
namespace {

TEST(NoiseTolerance, StraightBetweenPointsOnALogAxisAndFlatBeyond) {
  const std::array<NoiseTolerancePoint, 2> points{{{100'000, 50}, {1'000, 150}}};  // in any order
  const NoiseTolerance mask(points);
  struct Case {
    double hertz;
    double millivolts;
  };
  for (const Case& point : {Case{10, 150}, Case{1'000, 150}, Case{10'000, 100}, Case{100'000, 50}, Case{1e7, 50}}) {
    EXPECT_NEAR(mask.toleratedMillivolts(point.hertz), point.millivolts, 1e-9) << point.hertz;
  }
  EXPECT_FALSE(mask.upsets(100, 10'000));  // at the mask: still riding through
  EXPECT_TRUE(mask.upsets(101, 10'000));
  EXPECT_FALSE(mask.upsets(1000, 0));  // no frequency, no sine
  EXPECT_FALSE(mask.upsets(0, 10'000));
}

TEST(NoiseTolerance, TheDefaultModuleFiltersLessTowardTenMegahertz) {
  const NoiseTolerance mask;
  EXPECT_FALSE(mask.upsets(250, 1'000));
  EXPECT_TRUE(mask.upsets(250, 1'000'000));
  EXPECT_FALSE(mask.upsets(45, 10'000'000));
  EXPECT_TRUE(mask.upsets(60, 10'000'000));
}

ModuleConditions at(double supplyMillivolts, double noiseMillivolts = 0, double noiseHz = 0) {
  return {.supplyMillivolts = supplyMillivolts,
          .boardCelsius = 30,
          .noiseAmplitudeMillivolts = noiseMillivolts,
          .noiseFrequencyHz = noiseHz};
}

TEST(ModuleResponse, AboveTheMaskEveryLaneLosesItsLinkAndItsLight) {
  const std::array<NoiseTolerancePoint, 1> flat{{{1'000, 100}}};
  const NoiseTolerance mask(flat);
  const ModuleReadings quiet = moduleReadings(at(3300, 100, 50'000), mask);
  const ModuleReadings upset = moduleReadings(at(3300, 120, 50'000), mask);
  EXPECT_FALSE(quiet.upset);
  EXPECT_TRUE(upset.upset);
  for (std::size_t lane = 0; lane < kMostLanes; ++lane) {
    EXPECT_FALSE(quiet.lanes[lane].txFault);
    EXPECT_TRUE(upset.lanes[lane].txFault);
    EXPECT_TRUE(upset.lanes[lane].lossOfLock);
    // Below the receive power's low alarm: loss of signal in every standard.
    EXPECT_TRUE(flagsOf(Quantity::rxPower, upset.lanes[lane].rxPowerMilliwatts).lowAlarm);
    EXPECT_FALSE(flagsOf(Quantity::rxPower, quiet.lanes[lane].rxPowerMilliwatts).lowAlarm);
    EXPECT_NEAR(upset.lanes[lane].txPowerMilliwatts / quiet.lanes[lane].txPowerMilliwatts, 0.03, 1e-9);
    EXPECT_DOUBLE_EQ(upset.lanes[lane].txBiasMilliamperes, quiet.lanes[lane].txBiasMilliamperes);
  }
}

TEST(ModuleResponse, BiasAndPowersDriftALittleWithTheSupplyAndTheLanesGoDarkBelow2V7) {
  const NoiseTolerance mask;
  const ModuleReadings low = moduleReadings(at(3135), mask);
  const ModuleReadings nominal = moduleReadings(at(3300), mask);
  const ModuleReadings high = moduleReadings(at(3465), mask);
  EXPECT_DOUBLE_EQ(low.supplyVolts, 3.135);
  EXPECT_LT(low.lanes[0].txBiasMilliamperes, nominal.lanes[0].txBiasMilliamperes);
  EXPECT_GT(high.lanes[0].txBiasMilliamperes, nominal.lanes[0].txBiasMilliamperes);
  EXPECT_NEAR(high.lanes[0].txBiasMilliamperes / nominal.lanes[0].txBiasMilliamperes, 1.0 + 0.02 * 0.165, 1e-9);
  EXPECT_NEAR(high.lanes[0].txPowerMilliwatts / nominal.lanes[0].txPowerMilliwatts, 1.0 + 0.01 * 0.165, 1e-9);
  const ModuleReadings dark = moduleReadings(at(2699), mask);
  EXPECT_FALSE(dark.ready);
  EXPECT_EQ(dark.lanes[0].txPowerMilliwatts, 0.0);
  EXPECT_TRUE(moduleReadings(at(2700), mask).ready);
}

}  // namespace
}  // namespace bravik::board
