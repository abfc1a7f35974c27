#include "program/program_options.h"

#include <chrono>
#include <iostream>
#include <stdexcept>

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
}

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
