// The module plugged into the board: one of the simulated kinds, whose readings follow what the
// board gives it, or the bytes of a dump, served as they are.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "bravik_board/simulator.h"
#include "model/management_memory.h"
#include "model/module_readings.h"
#include "model/module_standards.h"
#include "model/noise_tolerance.h"

namespace bravik::board {

// Device address bytes of the module's memories.
inline constexpr std::uint8_t kModuleMemoryAddress = 0xA0;
inline constexpr std::uint8_t kModuleDiagnosticsAddress = 0xA2;

class PluggableModule {
 public:
  explicit PluggableModule(ModuleKind kind);
  // Throws std::invalid_argument with moduleImageProblem's line for an image it cannot serve.
  explicit PluggableModule(std::span<const std::uint8_t> image);

  // The memory that answers at a device address byte (bit 0 ignored), or null.
  [[nodiscard]] ManagementMemory* deviceAt(std::uint8_t headerByte);

  // Shows the readings for these conditions in the memories; a dump stays as it is.
  void update(const ModuleConditions& conditions);

  void setNoiseTolerance(NoiseTolerance tolerance) { tolerance_ = std::move(tolerance); }

 private:
  using ShowReadings = void (*)(ModuleMemories&, const ModuleReadings&);

  ModuleMemories memories_;
  ShowReadings showReadings_ = nullptr;
  NoiseTolerance tolerance_;
};

}  // namespace bravik::board
