// The readings and settings that status and monitor show, read through the library.
#pragma once

#include <cstdint>
#include <optional>

#include "board/connected_slot.h"
#include "model/readings.h"

namespace bravik::cli {

// All nine readings of `bank`, one exchange each; throws BoardError naming the first that fails.
[[nodiscard]] Readings readReadings(const ConnectedSlot& slot, std::uint8_t bank);

// The same, checking `stopRequested` before each exchange: nothing once it says true.
[[nodiscard]] std::optional<Readings> readReadingsUnless(const ConnectedSlot& slot, std::uint8_t bank,
                                                         bool (*stopRequested)());

[[nodiscard]] std::uint16_t readPortSetting(const ConnectedSlot& slot, std::uint8_t bank);

[[nodiscard]] NetworkSettings readNetworkSettings(const ConnectedSlot& slot);

}  // namespace bravik::cli
