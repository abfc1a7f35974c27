// What `bravik status` reports: as an aligned table, or as one JSON object for scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "model/readings.h"
#include "state/stress_state.h"

namespace bravik::cli {

struct StatusReport {
  std::string board;  // HOST:PORT
  std::uint16_t slot = 0;
  unsigned bank = 0;
  std::uint32_t revision = 0;
  Readings readings{};
  std::uint16_t portSetting = 0;
  NetworkSettings network;
  // The supply and noise that bravik last wrote to the bank, which the board cannot read back:
  // shown only where a state file is kept (not for the built-in board).
  bool stressTracked = false;
  std::optional<RecordedStress> writtenStress;
};

// "0x1000"
[[nodiscard]] std::string revisionText(std::uint32_t revision);

// The title and the rows in their order (revision, the nine readings, port setting, address,
// mask, gateway), or only the first `shownRows` of them: what was read before a failure.
inline constexpr std::size_t kStatusRows = 14;
[[nodiscard]] std::string statusTable(const StatusReport& report, std::size_t shownRows = kStatusRows);

// {"board": ..., "slot": ..., "bank": ..., "revision": "0x1000",
//  "voltages": {"vcc": ..., ...}, "unscaled": {"current_sense": ..., ...},
//  "port": ..., "network": {"address": ..., "mask": ..., "gateway": ...},
//  "written_settings": {"read_back": false, "supply_v": ..., "noise_amplitude_mv": ...,
//                       "noise_frequency_hz": ..., "written_at": ...} or null (none recorded)}
// ("written_settings" only where the settings are tracked).
[[nodiscard]] std::string statusJson(const StatusReport& report);

}  // namespace bravik::cli
