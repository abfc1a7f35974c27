// What `bravik status` reports: as an aligned table, or as one JSON object for scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/readings.h"

namespace bravik::cli {

struct StatusReport {
  std::string board;  // HOST:PORT
  std::uint16_t slot = 0;
  unsigned bank = 0;
  std::uint32_t revision = 0;
  Readings readings{};
  std::uint16_t portSetting = 0;
  NetworkSettings network;
};

// "0x1000"
[[nodiscard]] std::string revisionText(std::uint32_t revision);

// The title and the rows in their order (revision, the nine readings, port setting, address,
// mask, gateway), or only the first `shownRows` of them: what was read before a failure.
inline constexpr std::size_t kStatusRows = 14;
[[nodiscard]] std::string statusTable(const StatusReport& report, std::size_t shownRows = kStatusRows);

// {"board": ..., "slot": ..., "bank": ..., "revision": "0x1000",
//  "voltages": {"vcc": ..., ...}, "unscaled": {"current_sense": ..., ...},
//  "port": ..., "network": {"address": ..., "mask": ..., "gateway": ...}}
[[nodiscard]] std::string statusJson(const StatusReport& report);

}  // namespace bravik::cli
