#include "program/program_options.h"

#include <chrono>
#include <iostream>
#include <stdexcept>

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
  cli::addNumber(app, "--port", flags.port, kLargestPort, "TCP port; 0 picks a free one")->capture_default_str();
  app.add_option("--log", flags.log, "Frame log, one line per request and reply: a FILE, or - for standard error")
      ->type_name("FILE|-");
  const std::string faults = "Faults";
  cli::addNumber(app, "--reply-delay", flags.replyDelayMs, kLongestWaitMs,
                 "Wait this many milliseconds before each reply")
      ->group(faults);
  cli::addNumber(app, "--reply-pieces", flags.replyPieces, 1, kMostReplyPieces, "Write each reply in this many pieces")
      ->group(faults);
  cli::addNumber(app, "--piece-gap", flags.pieceGapMs, kLongestWaitMs, "Milliseconds between the pieces of a reply")
      ->group(faults);
  cli::addNumber(app, "--silent-every", flags.silentEvery, kLargestCount,
                 "Leave every N-th request of a connection unanswered; 0 answers all")
      ->group(faults);
  cli::addNumber(app, "--drop-after", flags.dropAfter, kLargestCount,
                 "Close each connection after its N-th reply; 0 keeps them open")
      ->group(faults);
  app.add_option("--forward", flags.forward,
                 "Relay each connection to the board at HOST:PORT instead of simulating one; the frame log "
                 "and the faults then apply to that board's traffic")
      ->type_name("HOST:PORT")
      ->check(cli::boardEndpoint());
}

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
    const cli::BoardEndpoint board = cli::parseBoardEndpoint(flags.forward).endpoint;
    options.forwardTo = ForwardTarget{board.host, board.port};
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
