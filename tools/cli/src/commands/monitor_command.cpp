// bravik monitor [--interval SECONDS] [--count N] [--csv FILE] [--bank N]
// Samples every reading of a bank at a steady interval until the count is reached or Ctrl-C.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <asio.hpp>

#include "board/board_error.h"
#include "board/board_readings.h"
#include "command_line/validators.h"
#include "commands/commands.h"
#include "format/readings_format.h"
#include "format/text_table.h"
#include "format/timestamp.h"
#include "parsing/limits.h"
#include "terminal/terminal.h"

namespace bravik::cli {
namespace {

constexpr double kDefaultIntervalSeconds = 1.0;
constexpr double kLongestIntervalSeconds = 86400.0;
constexpr std::uint32_t kLargestCount = 0xFFFFFFFF;
constexpr const char* kStandardOutput = "-";
// ANSI escape sequences: kCursorUp, a count and 'A' move the cursor up that many lines;
// kClearBelow clears from the cursor to the end of the screen.
constexpr const char* kCursorUp = "\x1b[";
constexpr const char* kClearBelow = "\x1b[J";

struct MonitorOptions {
  std::uint32_t bank = 0;
  double intervalSeconds = kDefaultIntervalSeconds;
  std::uint32_t count = 0;  // 0: until interrupted
  std::string csvPath;      // "-": CSV on standard output instead of the display
};

// How the samples are shown on standard output.
class SampleDisplay {
 public:
  SampleDisplay(const MonitorOptions& options, const std::string& board)
      : options_(options), board_(board), redraw_(isTerminal(StandardStream::output) && enableEscapeSequences()) {}

  void show(std::uint64_t number, const std::string& timestamp, const Readings& readings) {
    if (redraw_) {
      drawTable(number, timestamp, readings);
      return;
    }
    if (number == 1) std::cout << sampleHeaderLine() << '\n';
    std::cout << sampleLine(timestamp, readings) << '\n' << std::flush;
  }

 private:
  void drawTable(std::uint64_t number, const std::string& timestamp, const Readings& readings) {
    std::string screen = "Board " + board_ + ", bank " + std::to_string(options_.bank) + ", sample " +
                         std::to_string(number) + (options_.count == 0 ? "" : " of " + std::to_string(options_.count)) +
                         " at " + timestamp + (options_.count == 0 ? "  (Ctrl-C to stop)" : "") + "\n";
    screen += formatTable(readingRows(readings), {Align::left, Align::right, Align::left});
    if (linesDrawn_ > 0) std::cout << kCursorUp << linesDrawn_ << 'A' << kClearBelow;
    std::cout << screen << std::flush;
    linesDrawn_ = static_cast<std::size_t>(std::count(screen.begin(), screen.end(), '\n'));
  }

  const MonitorOptions& options_;
  std::string board_;
  bool redraw_;
  std::size_t linesDrawn_ = 0;
};

// CSV lines to a file or standard output, flushed one by one so that a log is complete up to
// the last sample whenever the run ends.
class CsvLog {
 public:
  explicit CsvLog(const std::string& path) {
    if (path != kStandardOutput) {
      file_.open(path, std::ios::out | std::ios::trunc);
      if (!file_) throw BoardError("cannot open '" + path + "' for writing");
    }
    out() << csvHeaderLine() << '\n' << std::flush;
  }

  void write(const std::string& timestamp, const Readings& readings) {
    out() << csvLine(timestamp, readings) << '\n' << std::flush;
    if (!out()) throw BoardError("cannot write the CSV log");
  }

 private:
  std::ostream& out() { return file_.is_open() ? static_cast<std::ostream&>(file_) : std::cout; }

  std::ofstream file_;
};

// Waits for the next sample time; returns false when Ctrl-C came first.
class SampleClock {
 public:
  explicit SampleClock(double intervalSeconds)
      : interval_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(intervalSeconds))),
        next_(std::chrono::steady_clock::now()) {
    interrupt_.async_wait([this](const asio::error_code& error, int) {
      if (!error) interrupted_ = true;
    });
  }

  [[nodiscard]] bool interrupted() {
    context_.poll();
    return interrupted_;
  }

  bool waitForNext() {
    // Sampling on a fixed schedule; a late sample does not push the later ones back.
    next_ += interval_;
    const auto now = std::chrono::steady_clock::now();
    if (next_ < now) next_ = now;
    bool due = false;
    timer_.expires_at(next_);
    timer_.async_wait([&due](const asio::error_code&) { due = true; });
    while (!due && !interrupted_) context_.run_one();
    if (!due) {
      timer_.cancel();
      // The cancelled wait's handler still runs and sets `due`, which cppcheck cannot see.
      // cppcheck-suppress knownConditionTrueFalse
      while (!due) context_.run_one();
    }
    return !interrupted_;
  }

 private:
  asio::io_context context_;
  asio::signal_set interrupt_{context_, SIGINT};
  asio::steady_timer timer_{context_};
  std::chrono::steady_clock::duration interval_;
  std::chrono::steady_clock::time_point next_;
  bool interrupted_ = false;
};

void monitor(BoardSession& session, const MonitorOptions& options) {
  const auto bank = static_cast<std::uint8_t>(options.bank);
  std::optional<CsvLog> csv;
  if (!options.csvPath.empty()) csv.emplace(options.csvPath);
  std::optional<SampleDisplay> display;
  if (options.csvPath != kStandardOutput) display.emplace(options, session.board());

  SampleClock clock(options.intervalSeconds);
  for (std::uint64_t number = 1; !clock.interrupted(); ++number) {
    const Readings readings = readReadings(session, bank);
    const std::string timestamp = utcTimestamp(std::chrono::system_clock::now());
    if (csv) csv->write(timestamp, readings);
    if (display) display->show(number, timestamp, readings);
    if (options.count != 0 && number >= options.count) break;
    if (!clock.waitForNext()) break;
  }
}

}  // namespace

void addMonitorCommand(CLI::App& app, Invocation& invocation) {
  auto options = std::make_shared<MonitorOptions>();
  CLI::App* command = app.add_subcommand(
      "monitor", "Show every reading of a bank at an interval: a refreshing table on a terminal, else one line a sample");
  addNumber(*command, "--bank", options->bank, limits::kBank, "Bank to read")->capture_default_str();
  command->add_option("--interval", options->intervalSeconds, "Seconds between samples")
      ->check(positiveSeconds(kLongestIntervalSeconds))
      ->type_name("SECONDS")
      ->capture_default_str();
  addNumber(*command, "--count", options->count, kLargestCount, "Samples to take; 0 until Ctrl-C")
      ->capture_default_str();
  command->add_option("--csv", options->csvPath, "Also log CSV lines (header, then one a sample) to FILE; - for "
                                                 "CSV on standard output in place of the display")
      ->type_name("FILE");
  command->callback([options, &invocation] {
    invocation.action = [options](BoardSession& session) { monitor(session, *options); };
  });
}

}  // namespace bravik::cli
