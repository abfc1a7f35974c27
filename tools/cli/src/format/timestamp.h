// Sample times as ISO 8601 text in UTC with milliseconds: 2024-01-15T10:20:30.123Z.
#pragma once

#include <chrono>
#include <string>

namespace bravik::cli {

[[nodiscard]] std::string utcTimestamp(std::chrono::system_clock::time_point time);

}  // namespace bravik::cli
