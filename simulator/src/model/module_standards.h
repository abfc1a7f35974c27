// The simulated modules, one per management standard: the memories each starts with (identity,
// thresholds) and how each shows its live readings and flags in them.
#pragma once

#include <cstddef>
#include <optional>

#include "model/management_memory.h"
#include "model/module_readings.h"

namespace bravik::board {

// A module's devices on the I2C bus: its memory at 0xA0 and, for an SFP, its diagnostics at 0xA2.
struct ModuleMemories {
  std::optional<ManagementMemory> memory;
  std::optional<ManagementMemory> diagnostics;
};

// SFF-8472: a 10 Gb/s 850 nm SFP+ with diagnostics; A0h and A2h flat. Internally calibrated
// diagnostics carry the readings themselves; externally calibrated ones carry raw counts and the
// constants that make the readings of them (A2h 56-91), thresholds as well.
enum class Sff8472Calibration { internal, external };
[[nodiscard]] ModuleMemories sff8472Memories(Sff8472Calibration calibration);
void showSff8472Readings(ModuleMemories& memories, const ModuleReadings& readings);

// SFF-8636: a 100 Gb/s 4-lane 850 nm QSFP28, paged (upper pages 00h-03h).
inline constexpr std::size_t kSff8636Lanes = 4;
[[nodiscard]] ModuleMemories sff8636Memories();
void showSff8636Readings(ModuleMemories& memories, const ModuleReadings& readings);

// CMIS 5: a 400 Gb/s 8-lane 850 nm QSFP-DD, paged and banked (bank 0; pages 00h-02h, 10h, 11h).
inline constexpr std::size_t kCmisLanes = 8;
[[nodiscard]] ModuleMemories cmisMemories();
void showCmisReadings(ModuleMemories& memories, const ModuleReadings& readings);

}  // namespace bravik::board
