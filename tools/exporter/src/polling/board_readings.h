// One poll's readings of a board: every rail of each configured bank and, with a module, what
// its decoder gave. The exporter serves the latest of these for each board that is up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bravik::exporter {

// The rail labels, in the order of BankReadings' arrays.
inline constexpr std::array<std::string_view, 4> kVoltageRails = {"vcc", "vcc1", "vcctx", "vccrx"};
inline constexpr std::array<std::string_view, 4> kCurrentRails = {"sense", "vcc1", "vcctx", "vccrx"};

struct BankReadings {
  std::uint8_t bank = 0;
  std::array<double, kVoltageRails.size()> volts{};     // V
  std::array<double, kCurrentRails.size()> currents{};  // unscaled words
  double temperature = 0;                               // unscaled word
};

struct ModuleIdentity {
  std::string type;  // "sff-8472", "sff-8636", "cmis"
  std::string vendor;
  std::string partNumber;
  std::string serialNumber;
  std::string revision;
};

// Base units; a quantity the module does not report stays empty.
struct LaneReadings {
  std::optional<double> txBiasAmperes;
  std::optional<double> txPowerWatts;
  std::optional<double> rxPowerWatts;
};

// One alarm or warning flag of the module: quantity "temperature", "supply", "tx_bias",
// "tx_power" or "rx_power"; limit "high_alarm", "low_alarm", "high_warning" or "low_warning";
// lane from 1 for the per-lane quantities, 0 for the module-wide ones.
struct ModuleFlag {
  std::string quantity;
  std::string limit;
  unsigned lane = 0;
  bool raised = false;
};

struct ModuleReadings {
  ModuleIdentity identity;
  std::optional<double> temperatureCelsius;
  std::optional<double> supplyVolts;
  std::vector<LaneReadings> lanes;  // lane 1 first
  std::vector<ModuleFlag> flags;
};

struct BoardReadings {
  std::vector<BankReadings> banks;       // in the order of the board's config
  std::optional<ModuleReadings> module;  // empty without a module, or when it could not be read
};

}  // namespace bravik::exporter
