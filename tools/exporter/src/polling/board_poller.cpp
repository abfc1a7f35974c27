#include "polling/board_poller.h"

#include <utility>

#include <asio.hpp>

#include "Bravik.h"
#include "logging/log.h"
#include "parsing/board_endpoint.h"
#include "polling/bank_reading.h"

namespace bravik::exporter {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kSuccess = 1;
// How often stop() repeats its Disconnect while the thread finishes: a Connect that the thread
// began just after the first one would otherwise wait for the operating system.
constexpr std::chrono::milliseconds kStopRetry{10};

// The library takes dotted IPv4 text; a host name is looked up at each connect, so that a
// changed name is followed. Empty when the name does not resolve.
std::string ipv4TextOf(const std::string& host) {
  if (cli::looksNumeric(host)) return host;
  asio::io_context context;
  asio::ip::tcp::resolver resolver(context);
  asio::error_code error;
  const auto results = resolver.resolve(asio::ip::tcp::v4(), host, "", error);
  if (error || results.empty()) return {};
  return results.begin()->endpoint().address().to_string();
}

// A module that does not answer came of exchanges that went through: the board keeps its
// connection and serves no module series. (The module reader's text for it.)
bool leavesStreamClean(const std::string& problem) { return problem.starts_with("no module answers"); }

double unixSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

BoardPoller::BoardPoller(BoardConfig config, std::uint16_t slot, std::shared_ptr<BoardState> state)
    : config_(std::move(config)), slot_(slot), state_(std::move(state)), module_(slot) {}

BoardPoller::~BoardPoller() { stop(); }

void BoardPoller::start() {
  thread_ = std::thread([this] { run(); });
}

void BoardPoller::requestStop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
}

void BoardPoller::stop() {
  if (!thread_.joinable()) return;
  requestStop();
  // Disconnect ends a call that waits for the board at once; repeated, it also ends a Connect
  // that began after the thread last looked at the stop request.
  while (!finished_.load()) {
    Disconnect(slot_);
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, kStopRetry, [this] { return finished_.load(); });
  }
  thread_.join();
}

bool BoardPoller::stopRequested() {
  const std::lock_guard lock(mutex_);
  return stopping_;
}

bool BoardPoller::waitUntil(Clock::time_point when) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_until(lock, when, [this] { return stopping_; });
}

void BoardPoller::run() {
  Clock::time_point nextPoll = Clock::now();
  while (waitUntil(nextPoll)) {
    const Clock::time_point start = Clock::now();
    std::optional<BoardReadings> readings;
    const std::string failure = pollOnce(readings);
    const Clock::time_point end = Clock::now();
    if (stopRequested()) break;  // a poll that a stop cut short says nothing of the board
    status_.polled = true;
    status_.durationSeconds = std::chrono::duration<double>(end - start).count();
    status_.lastPollSeconds = unixSeconds();
    status_.up = failure.empty();
    if (failure.empty()) {
      status_.lastSuccessSeconds = status_.lastPollSeconds;
      backoff_.reset();
      // A fixed rate; a poll that took longer than the interval is followed at once.
      nextPoll = std::max(start + config_.pollInterval, end);
    } else {
      readings.reset();
      status_.failures += 1;
      nextPoll = end + std::max<std::chrono::milliseconds>(config_.pollInterval, backoff_.afterFailure());
    }
    state_->publish(status_, std::move(readings));
    report(failure);
  }
  Disconnect(slot_);
  {
    const std::lock_guard lock(mutex_);
    finished_.store(true);
  }
  wake_.notify_all();
}

std::string BoardPoller::pollOnce(std::optional<BoardReadings>& result) {
  if (!connected_) {
    const std::string ipText = ipv4TextOf(config_.host);
    if (ipText.empty()) return "cannot find the IPv4 address of '" + config_.host + "'";
    if (Connect(slot_, ipText.c_str(), config_.port) != kSuccess) {
      Disconnect(slot_);  // a failed Connect leaves its socket in the slot
      return "cannot connect";
    }
    connected_ = true;
    module_.forget();
    identityRead_ = Clock::now();
  }
  BoardReadings readings;
  for (const std::uint8_t bank : config_.banks) {
    std::optional<BankReadings> values = readBank(slot_, bank);
    if (!values) {
      dropConnection();
      return "reading bank " + std::to_string(bank) + " failed";
    }
    readings.banks.push_back(*values);
  }
  if (config_.module) pollModule(readings);
  result = std::move(readings);
  return {};
}

void BoardPoller::pollModule(BoardReadings& readings) {
  if (Clock::now() - identityRead_ >= kIdentityRereadInterval) {
    module_.forget();
    identityRead_ = Clock::now();
  }
  DecodedModule decoded = module_.poll();
  std::string problem;
  if (auto* module = std::get_if<ModuleReadings>(&decoded)) {
    readings.module = std::move(*module);
  } else {
    problem = std::get<std::string>(decoded);
    // Any other failure may have been an exchange: the next poll starts on a clean stream.
    if (!leavesStreamClean(problem)) dropConnection();
  }
  if (problem != lastModuleProblem_) {
    if (problem.empty()) {
      logLine(LogLevel::info, "module read", {{"board", config_.name}});
    } else {
      logLine(LogLevel::warn, "module not read", {{"board", config_.name}, {"reason", problem}});
    }
    lastModuleProblem_ = problem;
  }
}

// Replies carry no sequence number: after a failed exchange a late reply could pass for the next
// request's, so the slot connects afresh before the next poll.
void BoardPoller::dropConnection() {
  Disconnect(slot_);
  connected_ = false;
}

void BoardPoller::report(const std::string& failure) {
  if (failure == lastFailure_) return;
  if (failure.empty()) {
    logLine(LogLevel::info, "board is up", {{"board", config_.name}, {"address", config_.address()}});
  } else {
    logLine(LogLevel::warn, "board is down",
            {{"board", config_.name}, {"address", config_.address()}, {"reason", failure}});
  }
  lastFailure_ = failure;
}

}  // namespace bravik::exporter
