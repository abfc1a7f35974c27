// The readings and settings that status and monitor show, read through the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "board/connected_slot.h"
#include "model/readings.h"

namespace bravik::cli {

// All nine readings of `bank`, one exchange each; throws BoardError naming the first that fails.
// `readings` holds those read before it, `completed` their number.
void readReadingsInto(const ConnectedSlot& slot, std::uint8_t bank, Readings& readings, std::size_t& completed);
[[nodiscard]] Readings readReadings(const ConnectedSlot& slot, std::uint8_t bank);

// The same, checking `stopRequested` before each exchange: nothing once it says true.
[[nodiscard]] std::optional<Readings> readReadingsUnless(const ConnectedSlot& slot, std::uint8_t bank,
                                                         bool (*stopRequested)());

[[nodiscard]] std::uint16_t readPortSetting(const ConnectedSlot& slot, std::uint8_t bank);

// Address, mask and gateway, in that order; throws BoardError naming the first that fails, with
// `settings` holding those read before it and `completed` their number.
void readNetworkSettingsInto(const ConnectedSlot& slot, NetworkSettings& settings, std::size_t& completed);
[[nodiscard]] NetworkSettings readNetworkSettings(const ConnectedSlot& slot);

}  // namespace bravik::cli
