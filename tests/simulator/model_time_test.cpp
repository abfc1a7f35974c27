// The readings that change with time, on the model itself with a clock the test sets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "model/board_model.h"
#include "model/registers.h"

namespace bravik::board {
namespace {

using namespace std::chrono_literals;

class ModelOverTime : public ::testing::Test {
 protected:
  std::uint16_t read(std::uint16_t reg, std::chrono::nanoseconds at) {
    const wire::ReplyBytes reply = model.handle(RegisterRequest{.bank = kBank, .reg = reg}, start + at);
    return static_cast<std::uint16_t>(reply.at(1) | reply.at(2) << 8);
  }
  void write(std::uint16_t reg, std::uint16_t word, std::chrono::nanoseconds at) {
    (void)model.handle(RegisterRequest{.write = true, .bank = kBank, .reg = reg, .word = word}, start + at);
  }

  static constexpr std::uint8_t kBank = 4;
  const TimePoint start = Clock::now();
  BoardModel model{start, PluggableModule(ModuleKind::sfp)};
};

// VCC as volts * 256 for a voltage in millivolts.
constexpr double countsOf(double millivolts) { return millivolts * 256.0 / 1000.0; }

TEST_F(ModelOverTime, VccNoiseIsASineOfTheAmplitudeAndFrequency) {
  struct Case {
    std::uint32_t hertz;
    std::chrono::nanoseconds at;
    double expectedMillivolts;
  };
  const Case cases[] = {
      {10, 0ms, 3300},         {10, 25ms, 3300 + 200}, {10, 50ms, 3300},
      {10, 75ms, 3300 - 200},  {10, 1025ms, 3500},     {10, 3600s + 75ms, 3100},  // whole periods later, the same phase
      {65546, 3814ns, 3500},  // the high word counts: a quarter period of 65546 Hz
      {100'000, 7500ns, 3100},
  };
  write(reg::kModuleSupply, 3300, 0ms);
  write(reg::kVccNoiseAmplitude, 200, 0ms);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.hertz << " Hz at " << c.at.count() << " ns");
    write(reg::kVccNoiseFrequencyHigh, static_cast<std::uint16_t>(c.hertz >> 16), 0ms);
    write(reg::kVccNoiseFrequencyLow, static_cast<std::uint16_t>(c.hertz & 0xFFFF), 0ms);
    EXPECT_NEAR(read(reg::kVoltageVcc, c.at), countsOf(c.expectedMillivolts), 1.0);
  }
}

TEST_F(ModelOverTime, TemperatureDriftsSlowlyTowardALevelSetByTheLoad) {
  const std::uint16_t atStart = read(reg::kTemperature, 0s);
  EXPECT_NEAR(atStart, 250, 3) << "25.0 degrees, in tenths";
  EXPECT_NEAR(read(reg::kTemperature, 600s), 250, 3) << "without load it stays near room temperature";

  write(reg::kModuleSupply, 5000, 600s);
  const std::uint16_t soon = read(reg::kTemperature, 601s);
  const std::uint16_t later = read(reg::kTemperature, 630s);
  const std::uint16_t settled = read(reg::kTemperature, 900s);
  EXPECT_LT(soon, 270) << "it rises slowly";
  EXPECT_GT(later, soon + 100);
  EXPECT_GT(settled, later + 50);
  EXPECT_NEAR(read(reg::kTemperature, 1200s), settled, 5) << "and settles";

  write(reg::kModuleSupply, 0, 1200s);
  EXPECT_NEAR(read(reg::kTemperature, 1800s), 250, 5) << "without load it cools back down";
}

TEST_F(ModelOverTime, MoreLoadSettlesHotter) {
  write(reg::kModuleSupply, 3300, 0s);
  const std::uint16_t at3v3 = read(reg::kTemperature, 600s);
  write(reg::kModuleSupply, 5000, 600s);
  EXPECT_GT(read(reg::kTemperature, 1200s), at3v3 + 50);
}

// The module sits in bank 0's position: its supply reading carries the noise on VCC at the
// moment of the read, and its temperature follows the board's as it drifts.
TEST(ModuleOverTime, ReadingsFollowTheNoiseAndTheTemperatureOfBankZero) {
  const TimePoint start = Clock::now();
  BoardModel model{start, PluggableModule(ModuleKind::sfp)};
  const auto write = [&](std::uint16_t reg, std::uint16_t word, std::chrono::nanoseconds at) {
    (void)model.handle(RegisterRequest{.write = true, .bank = kModuleBank, .reg = reg, .word = word}, start + at);
  };
  // A2h 96-99: temperature in 1/256 degC, supply in 100 uV; 116: the warning flags.
  const auto diagnostics = [&](std::chrono::nanoseconds at) {
    return model.handle(
        I2cRequest{.read = true, .count = 21, .header = 0xA2, .opening = 1, .closing = 1, .prefix = 96, .data = {}},
        start + at);
  };
  const auto word = [](const wire::ReplyBytes& bytes, std::size_t at) { return bytes.at(at) << 8 | bytes.at(at + 1); };
  constexpr std::uint8_t kSupplyLowWarning = 0x10;

  write(reg::kModuleSupply, 3300, 0ms);
  write(reg::kVccNoiseAmplitude, 200, 0ms);
  write(reg::kVccNoiseFrequencyLow, 10, 0ms);
  const wire::ReplyBytes crest = diagnostics(25ms);
  EXPECT_NEAR(word(crest, 2), 35000, 2) << "3.5 V at the crest";
  EXPECT_EQ(crest.at(20) & kSupplyLowWarning, 0);
  const wire::ReplyBytes trough = diagnostics(75ms);
  EXPECT_NEAR(word(trough, 2), 31000, 2) << "3.1 V in the trough";
  EXPECT_NE(trough.at(20) & kSupplyLowWarning, 0) << "below the low warning, 3.135 V";

  write(reg::kVccNoiseAmplitude, 0, 0ms);
  for (const auto at : {0s, 30s, 600s}) {
    SCOPED_TRACE(::testing::Message() << at.count() << " s");
    const wire::ReplyBytes board =
        model.handle(RegisterRequest{.bank = kModuleBank, .reg = reg::kTemperature}, start + at);
    const double boardCelsius = (board.at(1) | board.at(2) << 8) / 10.0;
    const double moduleCelsius = static_cast<std::int16_t>(word(diagnostics(at), 0)) / 256.0;
    EXPECT_NEAR(moduleCelsius, boardCelsius + 3.0, 0.1);
  }
}

}  // namespace
}  // namespace bravik::board
