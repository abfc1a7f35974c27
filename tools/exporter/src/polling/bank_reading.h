// The nine readings of a bank through the library, one exchange each.
#pragma once

#include <cstdint>
#include <optional>

#include "polling/board_readings.h"

namespace bravik::exporter {

// Nothing when any exchange fails: the slot's stream then needs a reconnect.
[[nodiscard]] std::optional<BankReadings> readBank(std::uint16_t slot, std::uint8_t bank);

}  // namespace bravik::exporter
