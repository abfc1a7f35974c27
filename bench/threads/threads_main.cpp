// The thread figures, for both targets (the Windows build runs it under Wine): N threads on N
// boards against N raw sockets, and a live slot's calls beside a stuck one. Prints a summary and
// writes the figures as JSON for the report.
#include <CLI/CLI.hpp>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/measuring.h"
#include "threads/thread_figures.h"

namespace {

using namespace bravik::bench;

constexpr std::array<std::size_t, 4> kThreadCounts{1, 2, 4, 8};

void writeCallTimes(std::ostream& out, const char* name, const CallTimes& times) {
  out << "    \"" << name << "\": {\"calls\": " << times.calls << ", \"median_us\": " << times.medianMicroseconds
      << ", \"p99_us\": " << times.p99Microseconds << ", \"longest_us\": " << times.longestMicroseconds << "}";
}

// Error texts are the program's own, without quotes or backslashes.
void writeJson(std::ostream& out, bool smoke, const std::vector<ParallelBoardsFigure>& parallel,
               const StuckSlotFigure& stuck) {
  out << "{\n  \"run\": \"" << (smoke ? "smoke" : "full") << "\",\n  \"parallel_boards\": [\n";
  for (std::size_t at = 0; at < parallel.size(); ++at) {
    const ParallelBoardsFigure& figure = parallel[at];
    out << "    {\"threads\": " << figure.threads << ", \"library_calls_per_s\": " << figure.libraryCallsPerSecond
        << ", \"raw_calls_per_s\": " << figure.rawCallsPerSecond << ", \"ratio\": " << figure.ratio << ", \"error\": \""
        << figure.error << "\"}" << (at + 1 < parallel.size() ? ",\n" : "\n");
  }
  out << "  ],\n  \"stuck_slot\": {\n";
  writeCallTimes(out, "alone", stuck.alone);
  out << ",\n";
  writeCallTimes(out, "beside_stuck", stuck.besideStuck);
  out << ",\n    \"longest_disconnect_ms\": " << stuck.longestDisconnectMs
      << ",\n    \"longest_stuck_return_ms\": " << stuck.longestStuckReturnMs << ",\n    \"error\": \"" << stuck.error
      << "\"\n  }\n}\n";
}

void printCallTimes(const char* what, const CallTimes& times) {
  std::printf("  %-26s %6zu calls: median %8.2f us, p99 %8.2f us, longest %9.2f us\n", what, times.calls,
              times.medianMicroseconds, times.p99Microseconds, times.longestMicroseconds);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Thread figures: N threads on N boards against raw sockets, and a live slot beside a stuck one"};
  bool smoke = false;
  std::string output;
  app.add_flag("--smoke", smoke, "a few rounds of each figure, which carry no meaning");
  app.add_option("--output", output, "where to write the figures as JSON");
  CLI11_PARSE(app, argc, argv);
  const RunSize size{smoke};

  std::vector<ParallelBoardsFigure> parallel;
  std::printf("N threads on N boards, library / raw throughput:\n");
  for (const std::size_t threads : kThreadCounts) {
    parallel.push_back(measureParallelBoards(threads, {size.pick(30, 2), size.pick(1000, 20)}));
    const ParallelBoardsFigure& figure = parallel.back();
    if (!figure.error.empty()) {
      std::printf("  N = %zu: %s\n", threads, figure.error.c_str());
      continue;
    }
    std::printf("  N = %zu: library %10.0f calls/s, raw %10.0f calls/s, ratio %.3f\n", threads,
                figure.libraryCallsPerSecond, figure.rawCallsPerSecond, figure.ratio);
  }

  std::printf("A live slot beside a slot waiting on a silent board:\n");
  const StuckSlotFigure stuck = measureStuckSlot({size.pick(20, 1), size.pick(500, 10)});
  if (stuck.error.empty()) {
    printCallTimes("alone", stuck.alone);
    printCallTimes("beside the stuck slot", stuck.besideStuck);
    std::printf("  Disconnect of the stuck slot: longest %.2f ms; its call returned within %.2f ms\n",
                stuck.longestDisconnectMs, stuck.longestStuckReturnMs);
  } else {
    std::printf("  %s\n", stuck.error.c_str());
  }

  if (!output.empty()) {
    std::ofstream out(output);
    writeJson(out, smoke, parallel, stuck);
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", output.c_str());
      return 1;
    }
  }
  bool failed = !stuck.error.empty();
  for (const ParallelBoardsFigure& figure : parallel) failed = failed || !figure.error.empty();
  return failed ? 1 : 0;
}
