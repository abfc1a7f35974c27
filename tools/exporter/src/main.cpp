// bravik_exporter: the readings of a rack of test boards, and of their modules, for Prometheus.
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

#include "boards/board_set.h"
#include "command_line.h"
#include "config/exporter_config.h"
#include "http/metrics_server.h"
#include "http/web_config.h"
#include "logging/log.h"
#include "metrics/board_families.h"
#include "metrics/exposition.h"
#include "metrics/process_families.h"

namespace {

using namespace bravik::exporter;

constexpr int kFailure = 1;
constexpr int kUsageError = 2;

std::vector<BoardConfig> configuredBoards(const ExporterFlags& flags) {
  std::vector<BoardConfig> boards;
  if (!flags.configFile.empty()) boards = loadConfigFile(flags.configFile);
  for (const std::string& flag : flags.boards) boards.push_back(parseBoardFlag(flag));
  checkBoards(boards);
  return boards;
}

// A socket per board, the scrapes' connections: the soft limit on descriptors (often 1024) goes
// up as far as the hard limit allows.
void raiseDescriptorLimit(std::size_t boards) {
  constexpr rlim_t kSpare = 64;
  const rlim_t wanted = static_cast<rlim_t>(boards) + MetricsServer::kMostConnections + kSpare;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < wanted) {
    logLine(LogLevel::warn,
            "fewer descriptors than the boards and connections may need: raise the limit "
            "(ulimit -n, LimitNOFILE=)",
            {{"limit", std::to_string(limit.rlim_cur)}, {"wanted", std::to_string(wanted)}});
  }
}

// SIGINT, SIGTERM and SIGHUP are taken by sigwait on the main thread alone: blocked before any
// other thread starts, so that every thread inherits the mask.
sigset_t handledSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

// Reads the config again and applies it; a config that is refused leaves the boards as they
// are. Gives the reason of a refusal, or nothing. SIGHUP and POST /-/reload come here.
class Reloader {
 public:
  Reloader(const ExporterFlags& flags, BoardSet& boards) : flags_(flags), boards_(boards) {}

  void attach(ExpositionRenderer& renderer) { renderer_ = &renderer; }

  std::string reload() {
    const std::lock_guard lock(mutex_);
    std::vector<BoardConfig> configs;
    try {
      configs = configuredBoards(flags_);
    } catch (const ConfigError& error) {
      logLine(LogLevel::error, "config reload refused; the boards stay as they were", {{"reason", error.what()}});
      return error.what();
    }
    raiseDescriptorLimit(configs.size());
    const BoardSet::Change change = boards_.apply(std::move(configs));
    if (renderer_ != nullptr) renderer_->renderNow();
    logLine(LogLevel::info, "config reloaded",
            {{"added", std::to_string(change.added)},
             {"removed", std::to_string(change.removed)},
             {"kept", std::to_string(change.kept)}});
    return {};
  }

 private:
  const ExporterFlags& flags_;
  BoardSet& boards_;
  ExpositionRenderer* renderer_ = nullptr;
  std::mutex mutex_;
};

int serve(const ExporterFlags& flags, std::vector<BoardConfig> configs) {
  const sigset_t signals = handledSignals();
  raiseDescriptorLimit(configs.size());
  if (configs.empty()) logLine(LogLevel::warn, "no boards configured");

  BoardSet boards;
  Reloader reloader(flags, boards);
  const prometheus::MetricFamily buildInfo = buildInfoFamily();
  ExpositionRenderer renderer({[&] {
                                 std::vector<prometheus::MetricFamily> families = boardFamilies(boards.states());
                                 std::vector<prometheus::MetricFamily> process = processFamilies();
                                 families.insert(families.end(), process.begin(), process.end());
                                 families.push_back(buildInfo);
                                 return families;
                               },
                               [&] { return boards.version(); }});
  reloader.attach(renderer);

  ServerOptions options;
  options.listen = *parseListenAddress(flags.listenAddress);
  options.telemetryPath = flags.telemetryPath;
  options.webConfigFile = flags.webConfigFile;
  options.lifecycle = flags.enableLifecycle;
  std::unique_ptr<MetricsServer> server;
  try {
    server = std::make_unique<MetricsServer>(
        options, [&] { return renderer.latest(); }, [&] { return reloader.reload(); });
  } catch (const ServeError& error) {
    logLine(LogLevel::error, error.what());
    return kFailure;
  }
  boards.apply(std::move(configs));
  renderer.renderNow();
  // Scripts wait for this line to learn the port.
  std::cout << "listening on " << server->boundAddress() << std::endl;
  logLine(LogLevel::info, "listening",
          {{"address", server->boundAddress()}, {"tls", flags.webConfigFile.empty() ? "false" : "per web config"}});

  int signal = 0;
  while (sigwait(&signals, &signal) == 0 && signal == SIGHUP) (void)reloader.reload();
  logLine(LogLevel::info, "stopping", {{"signal", std::to_string(signal)}});
  server.reset();
  boards.stopAll();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ExporterFlags flags;
  const auto app = makeApplication(flags);
  try {
    app->parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version are "parse errors" with exit code 0.
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app->exit(error);
    std::cerr << "bravik_exporter: " << error.what() << " (see --help)\n";
    return kUsageError;
  }
  configureLog(*parseLogLevel(flags.logLevel), *parseLogFormat(flags.logFormat));
  std::vector<BoardConfig> boards;
  try {
    boards = configuredBoards(flags);
    if (!flags.webConfigFile.empty()) (void)loadWebConfig(flags.webConfigFile);
  } catch (const ConfigError& error) {
    std::cerr << "bravik_exporter: " << error.what() << '\n';
    return kUsageError;
  }
  if (flags.configCheck) {
    std::cout << "bravik_exporter: config fine, " << boards.size() << (boards.size() == 1 ? " board" : " boards")
              << (flags.webConfigFile.empty() ? "" : "; web config fine") << '\n';
    return 0;
  }
  try {
    return serve(flags, std::move(boards));
  } catch (const std::exception& error) {
    std::cerr << "bravik_exporter: " << error.what() << '\n';
    return kFailure;
  }
}
