// The readings for people (a table, or one aligned line per sample) and for logs (CSV), and the
// times of the samples as ISO 8601 text in UTC with milliseconds: 2024-01-15T10:20:30.123Z.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "format/text_table.h"
#include "model/readings.h"

namespace bravik::cli {

// A voltage with four decimals (the board resolves 1/256 V), an unscaled word as an integer.
[[nodiscard]] std::string formatReading(const ChannelInfo& channel, double value);

// Rows of label, value and unit ("V"; the unscaled words "mA" or "0.1 C", what the board counts in).
[[nodiscard]] std::vector<TableRow> readingRows(const Readings& readings);

// Fixed-width columns, so that lines printed one by one line up under their header.
[[nodiscard]] std::string sampleHeaderLine();
[[nodiscard]] std::string sampleLine(const std::string& timestamp, const Readings& readings);

// CSV: "timestamp,vcc,...,temperature", then the values exactly as read.
[[nodiscard]] std::string csvHeaderLine();
[[nodiscard]] std::string csvLine(const std::string& timestamp, const Readings& readings);

[[nodiscard]] std::string utcTimestamp(std::chrono::system_clock::time_point time);

}  // namespace bravik::cli
