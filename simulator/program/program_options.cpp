#include "program/program_options.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line/validators.h"
#include "parsing/board_endpoint.h"

namespace bravik::board::program {
namespace {

constexpr std::uint32_t kLargestPort = 0xFFFF;
// A day: longer waits only look like a board that never answers.
constexpr std::uint32_t kLongestWaitMs = 86'400'000;
// A reply is one receive of at most 1024 bytes: more pieces than bytes cannot be written.
constexpr std::uint32_t kMostReplyPieces = 1024;
constexpr std::uint32_t kLargestCount = 0xFFFFFFFF;

}  // namespace

// The numbers are checked as bravik checks its own (decimal or 0x hex, with a range), so that a
// bad value gets the same one-line message from both programs.
void addProgramOptions(CLI::App& app, ProgramFlags& flags) {
  app.add_option("--listen", flags.listenAddress, "IPv4 or IPv6 address to listen on")
      ->type_name("ADDRESS")
      ->capture_default_str();
  common::addNumber(app, "--port", flags.port, kLargestPort, "TCP port; 0 picks a free one")->capture_default_str();
  app.add_option("--log", flags.log, "Frame log, one line per request and reply: a FILE, or - for standard error")
      ->type_name("FILE|-");
  const std::string faults = "Faults";
  common::addNumber(app, "--reply-delay", flags.replyDelayMs, kLongestWaitMs,
                    "Wait this many milliseconds before each reply")
      ->group(faults);
  common::addNumber(app, "--reply-pieces", flags.replyPieces, 1, kMostReplyPieces,
                    "Write each reply in this many pieces")
      ->group(faults);
  common::addNumber(app, "--piece-gap", flags.pieceGapMs, kLongestWaitMs, "Milliseconds between the pieces of a reply")
      ->group(faults);
  common::addNumber(app, "--silent-every", flags.silentEvery, kLargestCount,
                    "Leave every N-th request of a connection unanswered; 0 answers all")
      ->group(faults);
  common::addNumber(app, "--drop-after", flags.dropAfter, kLargestCount,
                    "Close each connection after its N-th reply; 0 keeps them open")
      ->group(faults);
  app.add_option("--forward", flags.forward,
                 "Relay each connection to the board at HOST:PORT instead of simulating one; the frame log "
                 "and the faults then apply to that board's traffic")
      ->type_name("HOST:PORT")
      ->check(common::boardEndpoint());
  const std::string module = "Module";
  CLI::Option* kind =
      app.add_option("--module", flags.module,
                     "The module on the I2C bus, powered by the supply of bank 0: an SFF-8472 SFP (memory at 0xA0, "
                     "diagnostics at 0xA2; sfp-external: externally calibrated), an SFF-8636 QSFP28 or a CMIS "
                     "QSFP-DD (memory at 0xA0), or none")
          ->transform(CLI::Validator(
              [](std::string& text) -> std::string {
                static const std::map<std::string, ModuleKind> kKinds{
                    {"sfp", ModuleKind::sfp},
                    {"sfp-external", ModuleKind::sfpExternallyCalibrated},
                    {"qsfp28", ModuleKind::qsfp28},
                    {"qsfp-dd", ModuleKind::qsfpDd},
                    {"none", ModuleKind::none}};
                const auto found = kKinds.find(text);
                if (found == kKinds.end()) return "sfp, sfp-external, qsfp28, qsfp-dd or none, not " + text;
                text = std::to_string(static_cast<int>(found->second));
                return {};
              },
              ""))
          ->type_name("sfp|sfp-external|qsfp28|qsfp-dd|none")
          ->default_str("sfp")
          ->group(module);
  app.add_option("--module-image", flags.moduleImage,
                 "Serve this dump of a module's memory instead, as ethtool -m DEV raw on writes it: SFF-8472 A0h "
                 "then A2h (256 or 512 bytes), SFF-8636 lower memory then pages 00h-03h (256 or 640), CMIS lower "
                 "memory then pages 00h, 01h, 02h, 10h, 11h (256 or 768)")
      ->type_name("FILE")
      ->excludes(kind)
      ->group(module);
  app.add_option("--module-noise-tolerance", flags.noiseTolerance,
                 "The simulated module's noise tolerance mask: FREQUENCY:MILLIVOLTS points (hertz, such as 1e6, "
                 "and peak millivolts), comma-separated or repeated; straight between points on a log frequency "
                 "axis, flat beyond. Above it every lane loses its link (RX LOS, TX fault, loss of lock, powers "
                 "drop). Default: 10:300,1e5:200,1e6:100,1e7:50")
      ->type_name("F:MV,...")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            try {
              (void)parseNoiseTolerance(text);
              return {};
            } catch (const std::invalid_argument& error) {
              return error.what();
            }
          },
          ""))
      ->group(module);
}

std::vector<NoiseTolerancePoint> parseNoiseTolerance(const std::string& text) {
  constexpr double kLargest = 0xFFFFFFFF;
  std::vector<NoiseTolerancePoint> points;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    const std::string point = text.substr(start, end - start);
    const std::size_t colon = point.find(':');
    const auto number = [&point](const std::string& part, bool exponent) {
      char* stop = nullptr;
      const double value = std::strtod(part.c_str(), &stop);
      const bool plain = part.find_first_not_of(exponent ? "0123456789.e" : "0123456789") == std::string::npos;
      if (part.empty() || !plain || *stop != '\0' || value <= 0 || value > kLargest || value != std::floor(value)) {
        throw std::invalid_argument("'" + point + "' is no FREQUENCY:MILLIVOLTS point (such as 1e6:100)");
      }
      return static_cast<std::uint32_t>(value);
    };
    if (colon == std::string::npos) number("", false);
    points.push_back({number(point.substr(0, colon), true), number(point.substr(colon + 1), false)});
    start = end + 1;
  }
  return points;
}

namespace {

// At most one byte more than the largest image, so that a larger file is told apart without
// reading it all.
constexpr std::size_t kLargestImage = 768;

std::vector<std::uint8_t> readModuleImage(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw ModuleImageError("--module-image: cannot open " + path);
  std::vector<char> bytes(kLargestImage + 1);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (file.bad()) throw ModuleImageError("--module-image: cannot read " + path);
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  std::vector<std::uint8_t> image(bytes.begin(), bytes.end());
  if (const std::string problem = moduleImageProblem(image); !problem.empty()) {
    throw ModuleImageError("--module-image " + path + ": " +
                           (image.size() > kLargestImage ? "the file is larger than any module image" : problem));
  }
  return image;
}

}  // namespace

SimulatorOptions simulatorOptions(const ProgramFlags& flags) {
  SimulatorOptions options;
  options.listenAddress = flags.listenAddress;
  options.port = static_cast<std::uint16_t>(flags.port);
  options.faults.replyDelay = std::chrono::milliseconds(flags.replyDelayMs);
  options.faults.replyPieces = flags.replyPieces;
  options.faults.pieceGap = std::chrono::milliseconds(flags.pieceGapMs);
  options.faults.silentEvery = flags.silentEvery;
  options.faults.dropAfter = flags.dropAfter;
  if (!flags.forward.empty()) {
    const common::BoardEndpoint board = common::parseBoardEndpoint(flags.forward).endpoint;
    options.forwardTo = ForwardTarget{board.host, board.port};
  }
  options.module = flags.module;
  if (!flags.moduleImage.empty()) options.moduleImage = readModuleImage(flags.moduleImage);
  for (const std::string& points : flags.noiseTolerance) {
    for (const NoiseTolerancePoint& point : parseNoiseTolerance(points)) options.moduleNoiseTolerance.push_back(point);
  }
  return options;
}

FrameLogSink::FrameLogSink(const std::string& target) : out_(&std::cerr) {
  if (target == kStandardErrorLog) return;
  file_.open(target, std::ios::out | std::ios::trunc);
  if (!file_) throw std::runtime_error("cannot open the log file " + target);
  out_ = &file_;
}

void FrameLogSink::write(std::string_view line) {
  *out_ << line << '\n';
  out_->flush();
}

}  // namespace bravik::board::program
