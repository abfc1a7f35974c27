// Writes one page of a simulated module's management memory (common/src/memory/memory_writer.h)
// and the fields the model computes: thresholds, lane monitors, flags.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "memory/memory_writer.h"
#include "model/management_memory.h"
#include "model/module_readings.h"

namespace bravik::board {

// The common writer, with the thresholds of the simulator's model.
class PageWriter : public common::MemoryWriter {
 public:
  PageWriter(ManagementMemory::Page& page, std::size_t firstAddress) : MemoryWriter(page, 0, firstAddress) {}

  // Four words: high alarm, low alarm, high warning, low warning.
  void limits(std::size_t address, Quantity quantity) {
    const Limits& limits = limitsOf(quantity);
    for (const double limit : {limits.highAlarm, limits.lowAlarm, limits.highWarning, limits.lowWarning}) {
      word(address, wordOf(quantity, limit));
      address += 2;
    }
  }
};

// Where a memory keeps its lanes' monitors: from each address a word per lane.
struct LaneMonitors {
  std::size_t txBias;
  std::size_t txPower;
  std::size_t rxPower;
};

// Writes the first `lanes` lanes' monitors; returns the lanes whose receive power is below its
// low alarm (loss of signal), a bit per lane from bit 0.
inline std::uint8_t writeLaneMonitors(PageWriter& page, const LaneMonitors& at, const ModuleReadings& readings,
                                      std::size_t lanes) {
  std::uint8_t lossOfSignal = 0;
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    const LaneReadings& values = readings.lanes.at(lane);
    page.word(at.txBias + 2 * lane, wordOf(Quantity::txBias, values.txBiasMilliamperes));
    page.word(at.txPower + 2 * lane, wordOf(Quantity::txPower, values.txPowerMilliwatts));
    page.word(at.rxPower + 2 * lane, wordOf(Quantity::rxPower, values.rxPowerMilliwatts));
    if (flagsOf(Quantity::rxPower, values.rxPowerMilliwatts).lowAlarm) {
      lossOfSignal = static_cast<std::uint8_t>(lossOfSignal | 1U << lane);
    }
  }
  return lossOfSignal;
}

// The lanes, a bit per lane from bit 0, of which `flag` holds.
[[nodiscard]] inline std::uint8_t laneBits(const ModuleReadings& readings, std::size_t lanes,
                                           bool LaneReadings::*flag) {
  std::uint8_t bits = 0;
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    if (readings.lanes.at(lane).*flag) bits = static_cast<std::uint8_t>(bits | 1U << lane);
  }
  return bits;
}

// Alarm and warning flags packed into a byte: each set flag sets its bit.
struct FlagBits {
  std::uint8_t highAlarm;
  std::uint8_t lowAlarm;
  std::uint8_t highWarning;
  std::uint8_t lowWarning;
};

[[nodiscard]] inline std::uint8_t packFlags(const LimitFlags& flags, const FlagBits& bits) {
  return static_cast<std::uint8_t>((flags.highAlarm ? bits.highAlarm : 0) | (flags.lowAlarm ? bits.lowAlarm : 0) |
                                   (flags.highWarning ? bits.highWarning : 0) |
                                   (flags.lowWarning ? bits.lowWarning : 0));
}

[[nodiscard]] inline bool anyFlag(const LimitFlags& flags) {
  return flags.highAlarm || flags.lowAlarm || flags.highWarning || flags.lowWarning;
}

}  // namespace bravik::board
