// Writes the fields of one page of a management memory at the byte addresses that the standards
// give them: 0-127 in the lower memory, 128-255 in an upper page. Words are big-endian, text is
// ASCII padded with spaces, a checksum is the low 8 bits of the sum of the bytes it covers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "model/management_memory.h"
#include "model/module_readings.h"

namespace bravik::board {

class PageWriter {
 public:
  PageWriter(ManagementMemory::Page& page, std::size_t firstAddress) : page_(page), first_(firstAddress) {}

  std::uint8_t& operator[](std::size_t address) { return page_.at(address - first_); }

  void bytes(std::size_t address, std::initializer_list<std::uint8_t> values) {
    for (const std::uint8_t value : values) (*this)[address++] = value;
  }

  void text(std::size_t address, std::size_t size, std::string_view text) {
    for (std::size_t index = 0; index < size; ++index) {
      (*this)[address + index] = index < text.size() ? static_cast<std::uint8_t>(text[index]) : std::uint8_t{' '};
    }
  }

  void word(std::size_t address, std::uint16_t value) {
    (*this)[address] = static_cast<std::uint8_t>(value >> 8);
    (*this)[address + 1] = static_cast<std::uint8_t>(value & 0xFF);
  }

  // Four words: high alarm, low alarm, high warning, low warning.
  void limits(std::size_t address, Quantity quantity) {
    const Limits& limits = limitsOf(quantity);
    for (const double limit : {limits.highAlarm, limits.lowAlarm, limits.highWarning, limits.lowWarning}) {
      word(address, wordOf(quantity, limit));
      address += 2;
    }
  }

  // The sum of bytes first..last into byte `address`.
  void checksum(std::size_t address, std::size_t first, std::size_t last) {
    unsigned sum = 0;
    for (std::size_t at = first; at <= last; ++at) sum += (*this)[at];
    (*this)[address] = static_cast<std::uint8_t>(sum & 0xFF);
  }

 private:
  ManagementMemory::Page& page_;
  std::size_t first_;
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
