// A board's results as the files of a results folder: results.json, results.csv (a row per point
// and lane), junit.xml (a test case per point) and report.html (one page, no network).
#pragma once

#include <filesystem>
#include <string>

#include "sweep/sweep_results.h"

namespace bravik::cli {

inline constexpr const char* kResultsJsonName = "results.json";

[[nodiscard]] std::string resultsCsv(const BoardResults& results);
[[nodiscard]] std::string resultsJunit(const BoardResults& results);

// Writes the four files into `folder`, which must exist; results.json last but written whole to
// a temporary name first, so that a folder to resume from always holds a whole one. Throws
// std::runtime_error naming the file that could not be written.
void writeResultsFolder(const std::filesystem::path& folder, const BoardResults& results);

// results.json alone, as after each point of a run, so that a stopped run can resume.
void writeResultsJson(const std::filesystem::path& folder, const BoardResults& results);

}  // namespace bravik::cli
