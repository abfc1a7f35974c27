// bravik monitor [--interval SECONDS] [--count N] [--csv FILE [--append | --force]] [--bank N] [--module]
// Samples every reading of a bank at a steady interval until the count is reached or Ctrl-C; with
// --module also the module's live diagnostics (at most two I2C reads a sample), the flags it has
// set and its thresholds.
// A sample that fails is reported and the slot connected again; two failures in a row end the run.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "board/board_readings.h"
#include "board/connected_slot.h"
#include "board/module_memory.h"
#include "bravik_module/decode.h"
#include "command_line/command_line.h"
#include "command_line/validators.h"
#include "format/module_columns.h"
#include "format/monitor_view.h"
#include "format/readings_format.h"
#include "format/text_table.h"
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
constexpr const char* kWaitingLine = "waiting for the board...";
// How often a wait for the next sample looks for Ctrl-C.
constexpr auto kInterruptCheck = std::chrono::milliseconds(50);

struct MonitorOptions {
  std::uint32_t bank = 0;
  double intervalSeconds = kDefaultIntervalSeconds;
  std::uint32_t count = 0;  // 0: until interrupted
  std::string csvPath;      // "-": CSV on standard output instead of the display
  bool append = false;
  bool force = false;
  bool module = false;
  ModuleDeviceOptions devices;
};

// One sample: the bank's readings and, with --module, the module's values and flags.
struct Sample {
  Readings readings{};
  std::optional<ModuleSample> module;
  std::optional<ModuleAlerts> alerts;
};

// How the samples are shown on standard output.
class SampleDisplay {
 public:
  SampleDisplay(const MonitorOptions& options, const std::string& board)
      : options_(options), board_(board), redraw_(isTerminal(StandardStream::output) && enableEscapeSequences()) {}

  // On a terminal, a line that the first sample's table replaces: a slow board may take seconds.
  void showWaiting() {
    if (!redraw_) return;
    std::cout << kWaitingLine << '\n' << std::flush;
    linesDrawn_ = 1;
  }

  void show(std::uint64_t number, const std::string& timestamp, const Sample& sample) {
    if (redraw_) {
      drawTable(number, timestamp, sample);
      return;
    }
    if (number == 1) {
      std::cout << sampleHeaderLine()
                << (sample.module ? moduleSampleHeader(sample.module->lanes.size()) + moduleAlertsHeading() : "")
                << '\n';
    }
    std::cout << sampleLine(timestamp, sample.readings)
              << (sample.module ? moduleSampleColumns(*sample.module) + moduleAlertsColumn(*sample.alerts) : "") << '\n'
              << std::flush;
  }

 private:
  void drawTable(std::uint64_t number, const std::string& timestamp, const Sample& sample) {
    // One line within 80 columns for a dotted board address, also in an endless run: a header
    // that wrapped would take two rows but count as one when the next sample redraws over it.
    std::string screen = board_ + ", bank " + std::to_string(options_.bank) + ", sample " + std::to_string(number) +
                         (options_.count == 0 ? "" : " of " + std::to_string(options_.count)) + ", " + timestamp +
                         (options_.count == 0 ? "  (Ctrl-C stops)" : "") + "\n";
    screen += formatTable(readingRows(sample.readings), {Align::left, Align::right, Align::left});
    if (sample.module) screen += moduleView(*sample.module, *sample.alerts);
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
  CsvLog(const std::string& path, bool append, const std::string& header) {
    bool writeHeader = true;
    if (path != kStandardOutput) {
      std::error_code error;
      // Appending to a log that has its header already adds only samples, and only to a log of
      // the same columns (the module's depend on its lanes).
      writeHeader = !append || std::filesystem::file_size(path, error) == 0 || error;
      if (!writeHeader) {
        std::ifstream existing(path);
        std::string firstLine;
        std::getline(existing, firstLine);
        if (firstLine != header) throw BoardError("'" + path + "' is a log of other columns than '" + header + "'");
      }
      file_.open(path, std::ios::out | (append ? std::ios::app : std::ios::trunc));
      if (!file_) throw BoardError("cannot open '" + path + "' for writing");
    }
    if (writeHeader) out() << header << '\n' << std::flush;
  }

  void write(const std::string& timestamp, const Sample& sample) {
    out() << csvLine(timestamp, sample.readings)
          << (sample.module ? moduleCsvFields(*sample.module) + moduleAlertsCsvFields(*sample.alerts) : "") << '\n'
          << std::flush;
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
        next_(std::chrono::steady_clock::now()) {}

  bool waitForNext() {
    // Sampling on a fixed schedule; a late sample does not push the later ones back.
    next_ += interval_;
    if (const auto now = std::chrono::steady_clock::now(); next_ < now) next_ = now;
    while (!interruptRequested()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= next_) return true;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(next_ - now, kInterruptCheck));
    }
    return false;
  }

 private:
  std::chrono::steady_clock::duration interval_;
  std::chrono::steady_clock::time_point next_;
};

void monitor(ConnectedSlot& slot, const MonitorOptions& options) {
  const auto bank = static_cast<std::uint8_t>(options.bank);
  catchInterrupt();
  // The whole module once: what it is and how many lanes it has; each sample then refreshes only
  // its live diagnostics.
  std::optional<ModuleMemory> module;
  std::string header = csvHeaderLine();
  if (options.module) {
    module.emplace(slot, options.devices);
    // A partial image still gives the lanes it holds; the run says what it lacks first.
    if (module->partial()) std::cerr << "bravik: warning: " << module->problem() << '\n';
    header += moduleCsvHeader(moduleSampleOf(module->decoded()).lanes.size()) + moduleAlertsCsvHeader();
  }
  std::optional<CsvLog> csv;
  if (!options.csvPath.empty()) csv.emplace(options.csvPath, options.append, header);
  std::optional<SampleDisplay> display;
  if (options.csvPath != kStandardOutput) display.emplace(options, slot.board());
  if (display) display->showWaiting();

  SampleClock clock(options.intervalSeconds);
  std::uint64_t taken = 0;
  std::uint64_t failed = 0;
  bool lastFailed = false;
  for (std::uint64_t number = 1; !interruptRequested(); ++number) {
    std::optional<Sample> sample;
    const WaitNotice::Clock::time_point sampleStarted = WaitNotice::Clock::now();
    try {
      const std::optional<Readings> readings = readReadingsUnless(slot, bank, interruptRequested);
      if (!readings) break;  // Ctrl-C within the sample
      sample.emplace(Sample{*readings, std::nullopt, std::nullopt});
      if (module) {
        module->refresh();
        sample->module = moduleSampleOf(module->decoded());
        // From the module as shown: an unpowered one raises no flag, whatever its memory holds.
        sample->alerts = moduleAlertsOf(nlohmann::json::parse(module::moduleJson(module->decoded()), nullptr, false));
      }
      lastFailed = false;
    } catch (const BoardError& error) {
      if (lastFailed) throw;
      lastFailed = true;
      ++failed;
      std::cout.flush();
      if (slot.waitNotice().enabled()) {
        slot.waitNotice().retry(error.what(), WaitNotice::Clock::now() - sampleStarted, failed);
      } else {
        std::cerr << "bravik: " << error.what() << "; connecting again\n";
      }
      sample.reset();
      slot.reconnect();
    }
    ++taken;
    if (sample) {
      const std::string timestamp = utcTimestamp(std::chrono::system_clock::now());
      if (csv) csv->write(timestamp, *sample);
      if (display) display->show(number, timestamp, *sample);
    }
    if (options.count != 0 && number >= options.count) break;
    if (!clock.waitForNext()) break;
  }
  if (failed > 0) {
    throw BoardError(std::to_string(failed) + " of " + std::to_string(taken) + " samples failed on board " +
                     slot.board());
  }
}

// Where --csv names a file that exists, --append or --force must say what becomes of it.
void checkLogChoice(const MonitorOptions& options) {
  if (options.csvPath.empty() || options.csvPath == kStandardOutput) {
    if (options.append || options.force) throw CLI::ValidationError("--append/--force", "need --csv FILE");
    return;
  }
  std::error_code error;
  if (!std::filesystem::exists(options.csvPath, error) || options.force) return;
  if (!options.append) {
    throw CLI::ValidationError("--csv", "'" + options.csvPath + "' exists: --append adds to it, --force replaces it");
  }
  // A module's columns are known once it has been read: its log is checked then.
  if (options.module) return;
  std::ifstream existing(options.csvPath);
  std::string firstLine;
  if (std::getline(existing, firstLine) && firstLine != csvHeaderLine()) {
    throw CLI::ValidationError(
        "--append", "'" + options.csvPath + "' is not a monitor log: its first line is not '" + csvHeaderLine() + "'");
  }
}

}  // namespace

void addMonitorCommand(CLI::App& app, Invocation& invocation) {
  auto options = std::make_shared<MonitorOptions>();
  CLI::App* command = app.add_subcommand(
      "monitor",
      "Show every reading of a bank at an interval: a refreshing table on a terminal, else one line a sample.\n"
      "A sample that fails is reported and the board connected again; two failures in a row end the run.\n"
      "Ctrl-C stops after the exchange under way; a second Ctrl-C ends the program at once.");
  common::addNumber(*command, "--bank", options->bank, common::limits::kBank, "Bank to read")->capture_default_str();
  command->add_option("--interval", options->intervalSeconds, "Seconds between samples")
      ->check(common::positiveSeconds(kLongestIntervalSeconds))
      ->type_name("SECONDS")
      ->capture_default_str();
  common::addNumber(*command, "--count", options->count, kLargestCount, "Samples to take; 0 until Ctrl-C")
      ->capture_default_str();
  command
      ->add_option("--csv", options->csvPath,
                   "Also log CSV lines (header, then one a sample) to FILE; - for "
                   "CSV on standard output in place of the display")
      ->type_name("FILE");
  auto* append = command->add_flag("--append", options->append, "Add to the CSV file if it exists");
  command->add_flag("--force", options->force, "Replace the CSV file if it exists")->excludes(append);
  command->add_flag("--module", options->module,
                    "Also sample the module's temperature, supply and per-lane bias and powers, with the flags "
                    "it sets (alarms, warnings, LOS) and, in the CSV, its thresholds");
  addModuleDeviceOptions(*command, options->devices, "With --module: ");
  command->callback([options, &invocation] {
    checkLogChoice(*options);
    invocation.action = [options](ConnectedSlot& slot) { monitor(slot, *options); };
  });
}

}  // namespace bravik::cli
