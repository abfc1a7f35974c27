#include "program/program_options.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "parsing/board_endpoint.h"

namespace bravik::board::program {

void addProgramOptions(CLI::App& app, ProgramFlags& flags) {
  app.add_option("--listen", flags.listenAddress, "IPv4 or IPv6 address to listen on")->capture_default_str();
  app.add_option("--port", flags.port, "TCP port; 0 picks a free one")->capture_default_str();
  app.add_option("--log", flags.log, "Frame log, one line per request and reply: a FILE, or - for standard error")
      ->type_name("FILE|-");
  const std::string faults = "Faults";
  app.add_option("--reply-delay", flags.replyDelayMs, "Wait this many milliseconds before each reply")
      ->type_name("MS")
      ->group(faults);
  app.add_option("--reply-pieces", flags.replyPieces, "Write each reply in this many pieces")
      ->type_name("N")
      ->check(CLI::PositiveNumber)
      ->group(faults);
  app.add_option("--piece-gap", flags.pieceGapMs, "Milliseconds between the pieces of a reply")
      ->type_name("MS")
      ->group(faults);
  app.add_option("--silent-every", flags.silentEvery, "Leave every N-th request of a connection unanswered")
      ->type_name("N")
      ->group(faults);
  app.add_option("--drop-after", flags.dropAfter, "Close each connection after its N-th reply")
      ->type_name("N")
      ->group(faults);
  app.add_option("--forward", flags.forward,
                 "Relay each connection to the board at HOST:PORT instead of simulating one; the frame log "
                 "and the faults then apply to that board's traffic")
      ->type_name("HOST:PORT")
      ->check(
          CLI::Validator([](const std::string& text) { return cli::parseBoardEndpoint(text).problem; }, "HOST:PORT"));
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
  options.port = flags.port;
  options.faults.replyDelay = std::chrono::milliseconds(flags.replyDelayMs);
  options.faults.replyPieces = flags.replyPieces;
  options.faults.pieceGap = std::chrono::milliseconds(flags.pieceGapMs);
  options.faults.silentEvery = flags.silentEvery;
  options.faults.dropAfter = flags.dropAfter;
  if (!flags.forward.empty()) {
    const cli::BoardEndpoint board = cli::parseBoardEndpoint(flags.forward).endpoint;
    options.forwardTo = ForwardTarget{board.host, board.port};
  }
  options.module = flags.module;
  if (!flags.moduleImage.empty()) options.moduleImage = readModuleImage(flags.moduleImage);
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
