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
#include <vector>

#include <prometheus/exposer.h>
#include <prometheus/registry.h>

#include "command_line.h"
#include "config/exporter_config.h"
#include "metrics/metric_names.h"
#include "metrics/readings_collector.h"
#include "polling/board_poller.h"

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

template <typename Builder>
auto& familyOf(Builder builder, const MetricName& metric, prometheus::Registry& registry) {
  return builder.Name(std::string(metric.name)).Help(std::string(metric.help)).Register(registry);
}

// A socket per board and the scrapes' connections: the soft limit on descriptors (often 1024)
// goes up as far as the hard limit allows.
void raiseDescriptorLimit(std::size_t boards) {
  constexpr rlim_t kSpare = 64;
  const rlim_t wanted = static_cast<rlim_t>(boards) + kSpare;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < wanted) {
    std::cerr << "bravik_exporter: room for " << limit.rlim_cur << " descriptors, fewer than " << wanted
              << " for the boards: raise the limit (ulimit -n, LimitNOFILE=)\n";
  }
}

// SIGINT and SIGTERM are taken by sigwait on the main thread alone: blocked before any other
// thread starts, so that every thread inherits the mask.
sigset_t stopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

int serve(const ExporterFlags& flags, std::vector<BoardConfig> boards) {
  const sigset_t signals = stopSignals();
  raiseDescriptorLimit(boards.size());
  const ListenAddress listen = *parseListenAddress(flags.listenAddress);

  auto registry = std::make_shared<prometheus::Registry>();
  auto& up = familyOf(prometheus::BuildGauge(), kUp, *registry);
  auto& duration = familyOf(prometheus::BuildGauge(), kPollDuration, *registry);
  auto& failures = familyOf(prometheus::BuildCounter(), kPollFailures, *registry);
  auto& lastPoll = familyOf(prometheus::BuildGauge(), kLastPoll, *registry);

  std::vector<std::shared_ptr<const BoardState>> states;
  std::vector<std::unique_ptr<BoardPoller>> pollers;
  std::uint16_t slot = 0;
  for (BoardConfig& board : boards) {
    const prometheus::Labels labels{{"board", board.name}};
    auto state = std::make_shared<BoardState>(board.name);
    states.push_back(state);
    pollers.push_back(std::make_unique<BoardPoller>(
        std::move(board), slot++, std::move(state),
        PollMetrics{up.Add(labels), duration.Add(labels), failures.Add(labels), lastPoll.Add(labels)}));
  }
  auto readings = std::make_shared<ReadingsCollector>(std::move(states));

  std::unique_ptr<prometheus::Exposer> exposer;
  const std::string bindText = listen.address + ':' + std::to_string(listen.port);
  try {
    exposer = std::make_unique<prometheus::Exposer>(bindText);
  } catch (const std::exception& error) {
    std::cerr << "bravik_exporter: cannot listen on " << bindText << ": " << error.what() << '\n';
    return kFailure;
  }
  exposer->RegisterCollectable(registry, flags.telemetryPath);
  exposer->RegisterCollectable(readings, flags.telemetryPath);
  const std::vector<int> ports = exposer->GetListeningPorts();
  for (const auto& poller : pollers) poller->start();
  if (pollers.empty()) std::cerr << "bravik_exporter: no boards configured\n";
  // Scripts wait for this line to learn the port.
  std::cout << "listening on " << listen.address << ':' << (ports.empty() ? listen.port : ports.front()) << std::endl;

  int signal = 0;
  sigwait(&signals, &signal);
  // Every poller is asked first, so that they end together rather than one after another.
  for (const auto& poller : pollers) poller->requestStop();
  for (const auto& poller : pollers) poller->stop();
  exposer.reset();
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
    std::cerr << "bravik_exporter: " << error.what() << "\n\n" << app->help();
    return kUsageError;
  }
  std::vector<BoardConfig> boards;
  try {
    boards = configuredBoards(flags);
  } catch (const ConfigError& error) {
    std::cerr << "bravik_exporter: " << error.what() << '\n';
    return kUsageError;
  }
  try {
    return serve(flags, std::move(boards));
  } catch (const std::exception& error) {
    std::cerr << "bravik_exporter: " << error.what() << '\n';
    return kFailure;
  }
}
