// The module as a sweep sees it, and the one place where the sweep meets the module reader and
// the decoder: its identity once, then at each sample its supply, temperature and per lane bias
// and powers, the alarm and warning flags raised, and the RX LOS, TX fault and loss of lock
// flags where its standard reports them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/connected_slot.h"
#include "board/module_memory.h"

namespace bravik::cli {

struct ModuleIdentity {
  std::string type;  // "sff-8472", "sff-8636", "cmis"
  std::string description;
  std::string vendor;
  std::string partNumber;
  std::string serialNumber;
  std::size_t lanes = 0;
};

struct LaneSnapshot {
  double txBiasMa = 0;  // NaN where the module has no such value
  double txPowerMw = 0;
  double rxPowerMw = 0;
  std::optional<bool> rxLos;  // empty where the module does not report it
  std::optional<bool> txFault;
  std::optional<bool> lossOfLock;
};

struct ModuleSnapshot {
  bool answered = true;  // false: nothing answered at the module's memory
  double temperatureC = 0;
  double supplyV = 0;
  std::vector<LaneSnapshot> lanes;
  std::vector<std::string> alarms;  // "supply_v high_alarm", "lane 2 rx_power_mw low_alarm"
  std::vector<std::string> warnings;
};

class SweepModule {
 public:
  // Reads the whole module; throws BoardError when it cannot (no module, a failed exchange).
  explicit SweepModule(const ConnectedSlot& slot);

  [[nodiscard]] const ModuleIdentity& identity() const { return identity_; }

  // Reads the live diagnostics again. A failed exchange throws BoardError; a module that stopped
  // answering gives a snapshot with `answered` false.
  [[nodiscard]] ModuleSnapshot sample();

  // Whether the module's memory at 0xA0 still answers with its identifier (one I2C read of a
  // byte). A failed exchange throws BoardError.
  [[nodiscard]] bool answersAtMemory() const;

 private:
  const ConnectedSlot& slot_;
  ModuleMemory memory_;
  ModuleIdentity identity_;
};

}  // namespace bravik::cli
