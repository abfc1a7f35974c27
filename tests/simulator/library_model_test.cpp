// The board model as a client of the library sees it, through the library's exported functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Bravik.h"
#include "running_simulator.h"

namespace bravik::board::test {
namespace {

constexpr std::uint16_t kSlot = 3;
constexpr double kVoltStep = 1.0 / 256.0;

class LibraryModel : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Connect(kSlot, kLoopback, simulator.port()), 1); }
  void TearDown() override { Disconnect(kSlot); }

  double vcc(std::uint8_t bank) {
    double volts = -1.0;
    EXPECT_EQ(Get_VCC(kSlot, bank, &volts), 1);
    return volts;
  }

  RunningSimulator simulator;
};

struct Rails {
  double vcc, vccTx, vccRx, vcc1;
  double sense, currentTx, currentRx, current1;
};

Rails readRails(std::uint8_t bank) {
  Rails r{};
  EXPECT_EQ(Get_VCC(kSlot, bank, &r.vcc), 1);
  EXPECT_EQ(Get_VCCTX(kSlot, bank, &r.vccTx), 1);
  EXPECT_EQ(Get_VCCRX(kSlot, bank, &r.vccRx), 1);
  EXPECT_EQ(Get_VCC1(kSlot, bank, &r.vcc1), 1);
  EXPECT_EQ(GetCurrent_sens(kSlot, bank, &r.sense), 1);
  EXPECT_EQ(GetCurrent_sens_VCCTX(kSlot, bank, &r.currentTx), 1);
  EXPECT_EQ(GetCurrent_sens_VCCRX(kSlot, bank, &r.currentRx), 1);
  EXPECT_EQ(GetCurrent_sens_VCC1(kSlot, bank, &r.current1), 1);
  return r;
}

TEST_F(LibraryModel, SupplySettingDrivesVoltagesAndCurrents) {
  constexpr std::uint8_t kBank = 5;
  double previousSense = 0.0;
  const std::array<std::uint16_t, 5> supplies = {0, 1800, 3300, 5000, 12000};
  for (const std::uint16_t millivolts : supplies) {
    SCOPED_TRACE(::testing::Message() << "supply " << millivolts << " mV");
    ASSERT_EQ(SetPower(kSlot, kBank, millivolts), 1);
    const Rails r = readRails(kBank);
    EXPECT_NEAR(r.vcc, millivolts / 1000.0, kVoltStep);
    if (millivolts == 0) {
      for (const double reading : {r.vccTx, r.vccRx, r.vcc1, r.sense, r.currentTx, r.currentRx, r.current1}) {
        EXPECT_EQ(reading, 0.0) << "everything is off without supply";
      }
      continue;
    }
    for (const double rail : {r.vccTx, r.vccRx, r.vcc1}) {
      EXPECT_LT(rail, r.vcc) << "a rail under load is a little lower than VCC";
      EXPECT_GT(rail, r.vcc * 0.95);
    }
    for (const double current : {r.currentTx, r.currentRx, r.current1}) EXPECT_GT(current, 0.0);
    EXPECT_NEAR(r.sense, r.currentTx + r.currentRx + r.current1, 2.0) << "the sense reading is the total";
    EXPECT_GT(r.sense, previousSense) << "more supply, more current";
    previousSense = r.sense;
  }
}

TEST_F(LibraryModel, BanksHaveSuppliesOfTheirOwn) {
  ASSERT_EQ(SetPower(kSlot, 3, 3300), 1);
  EXPECT_NEAR(vcc(3), 3.3, kVoltStep);
  EXPECT_EQ(vcc(4), 0.0);
  EXPECT_EQ(vcc(0), 0.0);
}

TEST_F(LibraryModel, ReadingsIgnoreWrites) {
  ASSERT_EQ(SetPower(kSlot, 0, 2500), 1);
  std::uint16_t word = 0x1234;
  ASSERT_EQ(AccessBoardRegister(kSlot, 1, 0, 39, &word), 1);
  EXPECT_NEAR(vcc(0), 2.5, kVoltStep);
}

TEST_F(LibraryModel, TemperatureIsPlausible) {
  double tenths = 0.0;
  ASSERT_EQ(Get_temperature(kSlot, 0, &tenths), 1);
  EXPECT_GT(tenths, 200.0);  // tenths of a degree Celsius: room temperature at start
  EXPECT_LT(tenths, 300.0);
}

TEST_F(LibraryModel, NoiseSettingsShowInRepeatedVccReadings) {
  constexpr std::uint8_t kBank = 2;
  ASSERT_EQ(SetPower(kSlot, kBank, 3300), 1);
  const auto sample = [&] {
    std::vector<double> readings(200);
    for (double& reading : readings) reading = vcc(kBank);
    return readings;
  };
  const std::vector<double> steady = sample();
  EXPECT_EQ(std::set<double>(steady.begin(), steady.end()).size(), 1U) << "no noise is configured yet";

  ASSERT_EQ(Set_VCC_noise_amplitude(kSlot, kBank, 300), 1);
  ASSERT_EQ(Set_VCC_noise_frequency(kSlot, kBank, 997), 1);
  const std::vector<double> noisy = sample();
  const auto [lowest, highest] = std::ranges::minmax(noisy);
  EXPECT_GE(lowest, 3.0 - kVoltStep);
  EXPECT_LE(highest, 3.6 + kVoltStep);
  EXPECT_LT(lowest, 3.15) << "the readings swing down by a good part of the amplitude";
  EXPECT_GT(highest, 3.45) << "and up";

  ASSERT_EQ(Set_VCC_noise_frequency(kSlot, kBank, 0), 1);
  const std::vector<double> stopped = sample();
  EXPECT_EQ(std::set<double>(stopped.begin(), stopped.end()).size(), 1U) << "frequency 0 stops the noise";
}

TEST_F(LibraryModel, NoiseFrequencyUsesBothWords) {
  // 65536 Hz travels in the high word alone: the noise must show.
  constexpr std::uint8_t kBank = 6;
  ASSERT_EQ(SetPower(kSlot, kBank, 5000), 1);
  ASSERT_EQ(Set_VCC_noise_amplitude(kSlot, kBank, 500), 1);
  ASSERT_EQ(Set_VCC_noise_frequency(kSlot, kBank, 65536), 1);
  std::set<double> seen;
  for (int read = 0; read < 100; ++read) seen.insert(vcc(kBank));
  EXPECT_GT(seen.size(), 10U);
}

TEST_F(LibraryModel, EepromHoldsIdentificationAndTakesWrites) {
  const auto readText = [](std::uint8_t bank, std::uint16_t address, std::size_t length) {
    std::string text;
    for (std::size_t index = 0; index < length; ++index) {
      std::uint8_t byte = 0;
      EXPECT_EQ(EEPROM_Read(kSlot, bank, static_cast<std::uint16_t>(address + index), &byte), 1);
      text += static_cast<char>(byte);
    }
    return text;
  };
  EXPECT_EQ(readText(0, 0, 10), "BRAVIK SIM");
  EXPECT_EQ(readText(0, 36, 14), "SIM-EE-0001-00");
  EXPECT_EQ(readText(11, 36, 14), "SIM-EE-0001-11") << "each bank's module has its own serial";

  struct Case {
    std::uint8_t bank;
    std::uint16_t address;
    std::uint8_t byte;
  };
  const Case writes[] = {{1, 100, 0x11}, {2, 100, 0x22}, {1, 101, 0x33}, {1, 2047, 0x44}, {15, 0, 0x55}};
  for (const Case& c : writes) ASSERT_EQ(EEPROM_Write(kSlot, c.bank, c.address, c.byte), 1);
  const Case reads[] = {
      {1, 100, 0x11},   {2, 100, 0x22}, {1, 101, 0x33}, {1, 2047, 0x44}, {1, 4095, 0x44},  // 2048 bytes: addresses wrap
      {15, 2048, 0x55}, {15, 7, 'S'},   {3, 100, 0xFF},  // untouched cells beyond the identification are erased
  };
  for (const Case& c : reads) {
    SCOPED_TRACE(::testing::Message() << "bank " << int{c.bank} << " address " << c.address);
    std::uint8_t byte = 0;
    ASSERT_EQ(EEPROM_Read(kSlot, c.bank, c.address, &byte), 1);
    EXPECT_EQ(byte, c.byte);
  }
}

TEST_F(LibraryModel, PortSettingIsStoredPerBank) {
  const std::array<std::uint16_t, 3> ports = {0xFFFF, 1, 0x8001};
  for (std::uint8_t bank = 0; bank < ports.size(); ++bank) ASSERT_EQ(SetPort(kSlot, bank, ports[bank]), 1);
  for (std::uint8_t bank = 0; bank < ports.size(); ++bank) {
    std::uint16_t port = 0;
    ASSERT_EQ(GetPort(kSlot, bank, &port), 1);
    EXPECT_EQ(port, ports[bank]);
  }
  std::uint16_t untouched = 0xAAAA;
  ASSERT_EQ(GetPort(kSlot, 9, &untouched), 1);
  EXPECT_EQ(untouched, 0);
}

TEST_F(LibraryModel, NetworkSettingsHaveDefaultsAndAreData) {
  struct Setting {
    uint8_t (*read)(uint16_t, char*);
    uint8_t (*write)(uint16_t, const char*);
    const char* defaultText;
    const char* newText;
  };
  const Setting settings[] = {
      {readIPConfiguration, ChangeIPConfiguration, "192.168.1.100", "10.0.0.7"},
      {readIPMask, SetEthIPMask, "255.255.255.0", "255.0.0.0"},
      {readGateway, SetEthIPGateway, "192.168.1.1", "10.0.0.1"},
  };
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.defaultText);
    std::array<char, 16> text{};
    ASSERT_EQ(setting.read(kSlot, text.data()), 1);
    EXPECT_STREQ(text.data(), setting.defaultText);
    ASSERT_EQ(setting.write(kSlot, setting.newText), 1);
    ASSERT_EQ(setting.read(kSlot, text.data()), 1) << "the board still answers where it listens";
    EXPECT_STREQ(text.data(), setting.newText);
  }
}

TEST_F(LibraryModel, I2cDevicesAreTheModulesMemoriesAndTakeWrites) {
  const auto read = [](std::uint8_t device, std::uint8_t offset, std::uint8_t count) {
    std::vector<std::uint8_t> bytes(count);
    EXPECT_EQ(I2C_Read(kSlot, offset, device, count, bytes.data(), 1, 1), 1);
    return std::string(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(read(0xA0, 20, 10), "BRAVIK SIM") << "the SFP's vendor name";
  EXPECT_EQ(read(0xA2, 8, 2), "\x8D\xCC") << "its supply's high alarm, 3.63 V";
  EXPECT_EQ(read(0x3C, 0, 3), "\xFF\xFF\xFF") << "no device at this address";

  // The diagnostics' user memory, 128-247.
  std::vector<std::uint8_t> data(120);
  for (std::size_t index = 0; index < data.size(); ++index) data[index] = static_cast<std::uint8_t>(255 - index);
  ASSERT_EQ(I2C_Write(kSlot, 0x80, 0xA2, data.data(), static_cast<std::uint8_t>(data.size()), 1, 1), 1);
  EXPECT_EQ(read(0xA2, 0x80, 120), std::string(data.begin(), data.end()));
  EXPECT_EQ(read(0xA0, 20, 10), "BRAVIK SIM") << "the other memory is untouched";
}

}  // namespace
}  // namespace bravik::board::test
