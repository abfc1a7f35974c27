// bravik sweep [PLAN] [plan flags] [--boards FILE] [--out DIR [--force]] [--resume DIR]
// Supply-margin and noise-tolerance runs: the plan's points on each board's module, each board in
// a slot and on a thread of its own, with a verdict per point and per board and a results folder.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/chosen_board.h"
#include "board/stress_writer.h"
#include "command_line/command_line.h"
#include "command_line/validators.h"
#include "format/progress_bar.h"
#include "parsing/board_endpoint.h"
#include "sweep/plan_file.h"
#include "sweep/results_files.h"
#include "sweep/sweep_runner.h"
#include "terminal/terminal.h"

namespace bravik::cli {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr auto kResultsInterval = std::chrono::seconds(1);

// The flags that lay fields over the plan file, as text: each is checked when it is laid over.
struct PlanFlags {
  std::optional<std::string> bank, nominal, supply, supplyRange, amplitudes, frequencies, frequencySweep, dwell,
      samples, alarms, warnings, linkFlags, moduleSupplyTolerance, vccTolerance, powerTolerance, biasTolerance;
};

struct SweepOptions {
  std::string planPath;
  PlanFlags flags;
  std::string boardsFile;
  std::string outPath;
  bool force = false;
  std::string resumePath;
};

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

Json numberText(const std::string& flag, const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size())
    throw CLI::ValidationError(flag, "'" + text + "' is no number");
  return value;
}

Json numberList(const std::string& flag, const std::string& text) {
  Json list = Json::array();
  for (const std::string& part : split(text, ',')) list.push_back(numberText(flag, part));
  return list;
}

Json booleanText(const std::string& flag, const std::string& text) {
  if (text == "true" || text == "yes" || text == "1") return true;
  if (text == "false" || text == "no" || text == "0") return false;
  throw CLI::ValidationError(flag, "'" + text + "' is neither true nor false");
}

Json triple(const std::string& flag, const std::string& text, const char* first, const char* second,
            const char* third) {
  const std::vector<std::string> parts = split(text, ':');
  if (parts.size() != 3) throw CLI::ValidationError(flag, "'" + text + "' is not three numbers A:B:C");
  return {
      {first, numberText(flag, parts[0])}, {second, numberText(flag, parts[1])}, {third, numberText(flag, parts[2])}};
}

bool anyPlanFlag(const PlanFlags& flags) {
  for (const auto* flag :
       {&flags.bank, &flags.nominal, &flags.supply, &flags.supplyRange, &flags.amplitudes, &flags.frequencies,
        &flags.frequencySweep, &flags.dwell, &flags.samples, &flags.alarms, &flags.warnings, &flags.linkFlags,
        &flags.moduleSupplyTolerance, &flags.vccTolerance, &flags.powerTolerance, &flags.biasTolerance}) {
    if (flag->has_value()) return true;
  }
  return false;
}

// The plan file's document with the flags laid over it.
Json planDocumentOf(const SweepOptions& options) {
  Json document = options.planPath.empty() ? Json::object() : readDocumentFile(options.planPath);
  if (document.is_null()) document = Json::object();
  if (!document.is_object()) throw PlanError(options.planPath + ": a plan is a mapping of fields");
  const PlanFlags& flags = options.flags;
  const auto set = [](Json& at, const std::optional<std::string>& flag, const std::string& name, auto convert) {
    if (flag) at = convert(name, *flag);
  };
  set(document["bank"], flags.bank, "--bank", numberText);
  set(document["nominal_supply_v"], flags.nominal, "--nominal", numberText);
  set(document["supply_v"], flags.supply, "--supply", numberList);
  if (flags.supplyRange) document["supply_v"] = triple("--supply-range", *flags.supplyRange, "start", "stop", "step");
  if (flags.amplitudes || flags.frequencies || flags.frequencySweep) {
    if (!document.contains("noise") || !document["noise"].is_object()) document["noise"] = Json::object();
    set(document["noise"]["amplitudes_mv"], flags.amplitudes, "--amplitudes", numberList);
    set(document["noise"]["frequencies_hz"], flags.frequencies, "--frequencies", numberList);
    if (flags.frequencySweep) {
      document["noise"]["frequencies_hz"] =
          triple("--frequency-sweep", *flags.frequencySweep, "start", "stop", "points_per_decade");
    }
  }
  set(document["dwell_s"], flags.dwell, "--dwell", numberText);
  set(document["samples"], flags.samples, "--samples", numberText);
  const std::optional<std::string>* limitFlags[] = {
      &flags.alarms,       &flags.warnings,       &flags.linkFlags,    &flags.moduleSupplyTolerance,
      &flags.vccTolerance, &flags.powerTolerance, &flags.biasTolerance};
  const char* limitKeys[] = {"alarms",
                             "warnings",
                             "link_flags",
                             "module_supply_tolerance_v",
                             "board_vcc_tolerance_v",
                             "power_tolerance_db",
                             "bias_tolerance_percent"};
  const char* limitNames[] = {"--limit-alarms",  "--limit-warnings",   "--limit-link-flags", "--max-supply-error",
                              "--max-vcc-error", "--max-power-change", "--max-bias-change"};
  for (std::size_t index = 0; index < std::size(limitKeys); ++index) {
    if (!limitFlags[index]->has_value()) continue;
    if (!document.contains("limits") || !document["limits"].is_object()) document["limits"] = Json::object();
    document["limits"][limitKeys[index]] = index < 3 ? booleanText(limitNames[index], **limitFlags[index])
                                                     : numberText(limitNames[index], **limitFlags[index]);
  }
  // Drop the nulls that reading a missing member made.
  for (auto entry = document.begin(); entry != document.end();) {
    entry = entry->is_null() ? document.erase(entry) : std::next(entry);
  }
  return document;
}

// The boards of an exporter config (`boards:` with `name` and `address` each) as HOST:PORT.
std::vector<std::string> boardsOfFile(const std::string& path) {
  const Json document = readDocumentFile(path);
  if (!document.is_object() || !document.contains("boards") || !document["boards"].is_array()) {
    throw PlanError(path + ": no list of boards (boards: - name: ... address: HOST:PORT)");
  }
  std::vector<std::string> boards;
  for (const Json& board : document["boards"]) {
    const std::string address = board.is_object() ? board.value("address", "") : "";
    const common::ParsedEndpoint parsed = common::parseBoardEndpoint(address);
    if (!parsed.ok()) throw PlanError(path + ": board address '" + address + "': " + parsed.problem);
    boards.push_back(address);
  }
  return boards;
}

// Where a board's files go: the folder itself for one board, a folder a board for several.
fs::path folderOf(const fs::path& out, const std::string& board, std::size_t boards) {
  if (boards == 1) return out;
  std::string name;
  for (const char character : board)
    name += (std::isalnum(static_cast<unsigned char>(character)) != 0 || character == '.' || character == '-')
                ? character
                : '_';
  return out / name;
}

bool folderHoldsFiles(const fs::path& folder) {
  std::error_code error;
  return fs::exists(folder, error) && (!fs::is_directory(folder, error) || !fs::is_empty(folder, error));
}

// Progress on stderr: on a terminal one bar for all boards, redrawn in place; else one line a
// point, whole even when boards finish points at once.
class SweepProgress {
 public:
  SweepProgress(std::size_t boards, std::size_t pointsEach)
      : terminal_(isTerminal(StandardStream::error)),
        total_(boards * pointsEach),
        started_(std::chrono::steady_clock::now()) {}

  ~SweepProgress() {
    if (drawnWidth_ > 0) std::cerr << '\r' << std::string(drawnWidth_, ' ') << '\r' << std::flush;
  }
  SweepProgress(const SweepProgress&) = delete;
  SweepProgress& operator=(const SweepProgress&) = delete;

  // A line of its own, the bar drawn again below it.
  void note(const std::string& line) {
    const std::lock_guard hold(lock_);
    if (drawnWidth_ > 0) std::cerr << '\r' << std::string(drawnWidth_, ' ') << '\r';
    std::cerr << "bravik: " << line << '\n';
    if (drawnWidth_ > 0) std::cerr << shown_;
    std::cerr << std::flush;
  }

  void pointDone(const BoardResults& results, const PointResult& point) {
    const std::lock_guard hold(lock_);
    ++done_;
    // "point 3 of 12, 3.3 V, 50 mV at 1000 Hz" or "baseline, 3.3 V, noise off"
    const std::string name =
        (point.index == 0 ? std::string("baseline")
                          : "point " + std::to_string(point.index) + " of " + std::to_string(results.plannedPoints)) +
        ", " + settingsText(point.settings);
    const std::string verdict = point.passed ? "pass" : "fail";
    if (!terminal_) {
      std::cerr << "bravik: " << results.board << " " << name << ": " << verdict;
      for (const std::string& reason : point.reasons) std::cerr << "; " << reason;
      std::cerr << '\n' << std::flush;
      return;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const double left =
        done_ >= total_ ? 0.0 : elapsed / static_cast<double>(done_) * static_cast<double>(total_ - done_);
    const std::string label =
        results.board + " " + name + ": " + verdict + ", " + std::to_string(std::lround(left)) + " s left";
    const std::string line = ProgressBar::render(label, done_, total_);
    std::cerr << '\r' << line << std::string(drawnWidth_ > line.size() ? drawnWidth_ - line.size() : 0, ' ')
              << std::flush;
    drawnWidth_ = std::max(drawnWidth_, line.size());
    shown_ = line;
  }

 private:
  bool terminal_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::size_t drawnWidth_ = 0;
  std::string shown_;
  std::chrono::steady_clock::time_point started_;
  std::mutex lock_;
};

struct BoardRun {
  std::string endpoint;  // empty: the built-in board
  std::uint32_t slot = 0;
  fs::path folder;
  std::optional<BoardResults> resumed;
  BoardResults results;
};

void runBoard(BoardRun& run, const SweepPlan& plan, SweepProgress& progress, bool writeFolder) {
  try {
    ChosenBoard board(BoardChoice{run.endpoint, run.slot});
    SweepHooks hooks;
    hooks.stopRequested = interruptRequested;
    hooks.note = [&progress](const std::string& line) { progress.note(line); };
    // results.json at most once a second as points come, so that a run stopped hard can resume
    // from all but its last second, without rewriting a growing file after every point.
    auto lastWritten = std::chrono::steady_clock::now() - kResultsInterval;
    hooks.pointDone = [&](const BoardResults& results, const PointResult& point) {
      progress.pointDone(results, point);
      if (!writeFolder || std::chrono::steady_clock::now() - lastWritten < kResultsInterval) return;
      writeResultsJson(run.folder, results);
      lastWritten = std::chrono::steady_clock::now();
    };
    run.results =
        runSweep(board.slot(), plan, stressStateOf(board.slot().board(), run.endpoint.empty()), hooks, run.resumed);
  } catch (const std::exception& error) {
    run.results.board = run.endpoint.empty() ? "built-in board" : run.endpoint;
    run.results.plan = plan;
    run.results.plannedPoints = sweepPoints(plan).size();
    run.results.stopped = error.what();
  }
}

int runSweeps(const SweepOptions& options, std::vector<std::string> endpoints, std::uint32_t firstSlot) {
  const bool resuming = !options.resumePath.empty();
  const fs::path out = resuming ? fs::path(options.resumePath) : fs::path(options.outPath);
  std::vector<BoardRun> runs;
  if (endpoints.empty()) endpoints.emplace_back();  // the built-in board
  for (std::size_t index = 0; index < endpoints.size(); ++index) {
    BoardRun run;
    run.endpoint = endpoints[index];
    run.slot = firstSlot + static_cast<std::uint32_t>(index);
    if (!out.empty()) run.folder = folderOf(out, run.endpoint.empty() ? "built-in" : run.endpoint, endpoints.size());
    runs.push_back(std::move(run));
  }
  SweepPlan plan;
  if (resuming) {
    for (BoardRun& run : runs) {
      run.resumed = resultsFromJson(readDocumentFile(run.folder / kResultsJsonName));
      if (!run.endpoint.empty() && run.resumed->board != common::parseBoardEndpoint(run.endpoint).endpoint.text()) {
        throw PlanError((run.folder / kResultsJsonName).string() + " holds the results of board " + run.resumed->board);
      }
    }
    plan = runs.front().resumed->plan;
    for (const BoardRun& run : runs) {
      if (planDocument(run.resumed->plan) != planDocument(plan))
        throw PlanError("the boards' results hold other plans");
    }
  } else {
    plan = planFromDocument(planDocumentOf(options));
  }
  for (const BoardRun& run : runs) {
    if (!run.folder.empty()) fs::create_directories(run.folder);
  }
  catchInterrupt();
  catchTermination();
  {
    std::vector<std::thread> threads;
    SweepProgress progress(runs.size(), sweepPoints(plan).size() + 1);
    for (BoardRun& run : runs) {
      threads.emplace_back([&run, &plan, &progress, &out] { runBoard(run, plan, progress, !out.empty()); });
    }
    for (std::thread& thread : threads) thread.join();
  }
  if (interruptRequested()) std::cerr << "bravik: interrupted; the results so far are kept\n";
  bool allPassed = true;
  for (const BoardRun& run : runs) {
    const BoardResults& results = run.results;
    std::size_t failed = 0;
    for (const PointResult& point : results.points) failed += point.passed ? 0 : 1;
    std::cout << results.board << ": " << results.verdict() << " (" << results.points.size() << " of "
              << results.plannedPoints << " points run, " << failed << " failed"
              << (results.baseline && !results.baseline->passed ? ", the baseline failed" : "")
              << (results.stopped.empty() ? "" : "; stopped: " + results.stopped) << ")\n";
    allPassed = allPassed && results.passed();
    if (!run.folder.empty()) {
      try {
        writeResultsFolder(run.folder, results);
        std::cout << "  results in " << run.folder.string() << '\n';
      } catch (const std::exception& error) {
        std::cerr << "bravik: " << error.what() << '\n';
        allPassed = false;
      }
    }
  }
  return allPassed ? 0 : 1;
}

}  // namespace

void addSweepCommand(CLI::App& app, Invocation& invocation) {
  auto options = std::make_shared<SweepOptions>();
  CLI::App* command = app.add_subcommand(
      "sweep",
      "Run a supply-margin and noise-tolerance sweep on the module (docs/sweep.md): a baseline at the nominal\n"
      "supply without noise, then every point of the plan, each held to the plan's limits. The nominal supply\n"
      "and no noise are written back at the end, on a failed exchange, on Ctrl-C and on SIGTERM.\n"
      "Several --board (or --boards FILE) run at once, each in a slot (from --slot up) and on a thread.\n"
      "Exit 0 when every point of every board passed, 1 otherwise.");
  command
      ->add_option(
          "PLAN", options->planPath,
          std::string("Plan file (") + (readsYaml() ? "YAML or JSON" : "JSON") + "); every field also a flag below")
      ->type_name("PLAN");
  const std::string plan = "Plan (over the file's fields)";
  PlanFlags& flags = options->flags;
  const auto add = [&](const char* name, std::optional<std::string>& target, const char* type, const char* help) {
    command->add_option(name, target, help)->type_name(type)->group(plan);
  };
  add("--bank", flags.bank, "N", "bank: the module's bank (0 to 15)");
  add("--nominal", flags.nominal, "VOLTS", "nominal_supply_v: the baseline's supply, and the one restored (3.3)");
  add("--supply", flags.supply, "V,V,...", "supply_v: supply points in volts");
  add("--supply-range", flags.supplyRange, "START:STOP:STEP", "supply_v: {start, stop, step} in volts");
  add("--amplitudes", flags.amplitudes, "MV,MV,...",
      "noise.amplitudes_mv: peak amplitudes; 0 is the point without noise");
  add("--frequencies", flags.frequencies, "HZ,HZ,...", "noise.frequencies_hz: frequencies");
  add("--frequency-sweep", flags.frequencySweep, "START:STOP:PER_DECADE",
      "noise.frequencies_hz: {start, stop, points_per_decade}, on a log axis");
  add("--dwell", flags.dwell, "SECONDS", "dwell_s: wait after writing a point's settings (0.5)");
  add("--samples", flags.samples, "N", "samples: samples a point (5)");
  add("--limit-alarms", flags.alarms, "BOOL", "limits.alarms: fail a point on a module alarm (true)");
  add("--limit-warnings", flags.warnings, "BOOL", "limits.warnings: fail a point on a module warning (false)");
  add("--limit-link-flags", flags.linkFlags, "BOOL",
      "limits.link_flags: fail on RX LOS, TX fault, CDR loss of lock (true)");
  add("--max-supply-error", flags.moduleSupplyTolerance, "VOLTS",
      "limits.module_supply_tolerance_v: the module's mean supply reading from the set point (0.15)");
  add("--max-vcc-error", flags.vccTolerance, "VOLTS",
      "limits.board_vcc_tolerance_v: the board's mean VCC from the set point (0.15)");
  add("--max-power-change", flags.powerTolerance, "DB",
      "limits.power_tolerance_db: TX and RX power from the baseline (1)");
  add("--max-bias-change", flags.biasTolerance, "PERCENT",
      "limits.bias_tolerance_percent: TX bias from the baseline (10)");
  command
      ->add_option("--boards", options->boardsFile,
                   "The boards of an exporter config file too (boards: - address: HOST:PORT)")
      ->type_name("FILE");
  auto* out =
      command
          ->add_option(
              "--out", options->outPath,
              "Write results.json, results.csv, junit.xml and report.html here (one folder a board for several)")
          ->type_name("DIR");
  command->add_flag("--force,--overwrite", options->force, "Replace the files of a folder that holds some")->needs(out);
  command
      ->add_option("--resume", options->resumePath,
                   "Continue the stopped run whose results are in DIR (its plan, its folder)")
      ->type_name("DIR")
      ->excludes(out);
  command->callback([options, &invocation] {
    const bool resuming = !options->resumePath.empty();
    if (resuming && (!options->planPath.empty() || anyPlanFlag(options->flags))) {
      throw CLI::ValidationError("--resume", "takes the plan of its results: give no PLAN or plan flags");
    }
    std::vector<std::string> endpoints = invocation.boards;
    try {
      if (!options->boardsFile.empty()) {
        for (std::string& board : boardsOfFile(options->boardsFile)) endpoints.push_back(std::move(board));
      }
      if (!resuming) (void)planFromDocument(planDocumentOf(*options));
    } catch (const PlanError& error) {
      throw CLI::ValidationError("PLAN", error.what());
    }
    if (endpoints.size() + invocation.board.slot > common::limits::kSlot + 1) {
      throw CLI::ValidationError("--board", "more boards than slots from --slot up");
    }
    if (!options->outPath.empty() && !options->force && folderHoldsFiles(options->outPath)) {
      throw CLI::ValidationError("--out", "'" + options->outPath + "' holds files: --force replaces them");
    }
    const std::uint32_t firstSlot = invocation.board.slot;
    invocation.standalone = [options, endpoints, firstSlot] {
      try {
        return runSweeps(*options, endpoints, firstSlot);
      } catch (const PlanError& error) {
        throw BoardError(error.what());
      }
    };
  });
}

}  // namespace bravik::cli
