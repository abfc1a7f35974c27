// The flags of the bravik-board program, the simulator options they make, and where the frame
// log they ask for is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "bravik_board/simulator.h"

namespace bravik::board::program {

// The numbers are as wide as the command-line tool's checks take them; each is checked against
// its own range while parsing.
struct ProgramFlags {
  std::string listenAddress = "127.0.0.1";
  std::uint32_t port = 0;
  std::string log;  // empty: no frame log; "-": standard error; otherwise a file
  std::uint32_t replyDelayMs = 0;
  std::uint32_t replyPieces = 1;
  std::uint32_t pieceGapMs = 0;
  std::uint32_t silentEvery = 0;
  std::uint32_t dropAfter = 0;
  std::string forward;  // empty: the simulated board answers; otherwise HOST:PORT of a board to relay to
  ModuleKind module = ModuleKind::sfp;
  std::string moduleImage;                  // empty: the simulated module of `module`; otherwise a dump to serve
  std::vector<std::string> noiseTolerance;  // FREQUENCY:MILLIVOLTS points, checked while parsing
};

// "10:300,1e5:200" or "100000:200": the points of a noise tolerance mask, frequencies in hertz
// (whole numbers, or a mantissa and a power of ten such as 1e6) and peak millivolts. Throws
// std::invalid_argument with a one-line problem.
[[nodiscard]] std::vector<NoiseTolerancePoint> parseNoiseTolerance(const std::string& text);

inline constexpr const char* kStandardErrorLog = "-";

// Adds the flags to `app`, each bound to its field of `flags`.
void addProgramOptions(CLI::App& app, ProgramFlags& flags);

// Without the frame log, which the program sets up itself. Throws ModuleImageError when the
// module image cannot be read or served.
[[nodiscard]] SimulatorOptions simulatorOptions(const ProgramFlags& flags);

// A module image the program cannot read or serve: a usage error, as a bad flag is.
class ModuleImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the frame log goes: standard error or a file.
class FrameLogSink {
 public:
  // "-" is standard error; anything else names a file, written anew. Throws
  // std::runtime_error when the file cannot be opened.
  explicit FrameLogSink(const std::string& target);

  // One line, flushed at once so that a log followed live shows every frame.
  void write(std::string_view line);

 private:
  std::ofstream file_;
  std::ostream* out_;
};

}  // namespace bravik::board::program
