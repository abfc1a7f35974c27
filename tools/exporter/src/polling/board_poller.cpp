#include "polling/board_poller.h"

#include <iostream>
#include <utility>

#include <asio.hpp>

#include "Bravik.h"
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

// One write per line, so that the lines of many pollers do not interleave.
void logLine(const std::string& text) { std::cerr << ("bravik_exporter: " + text + '\n') << std::flush; }

double unixSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

BoardPoller::BoardPoller(BoardConfig config, std::uint16_t slot, std::shared_ptr<BoardState> state, PollMetrics metrics)
    : config_(std::move(config)), slot_(slot), state_(std::move(state)), metrics_(metrics), module_(slot) {}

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
    const std::string failure = pollOnce();
    const Clock::time_point end = Clock::now();
    if (stopRequested()) break;  // a poll that a stop cut short says nothing of the board
    metrics_.durationSeconds.Set(std::chrono::duration<double>(end - start).count());
    metrics_.lastPollTimestampSeconds.Set(unixSeconds());
    if (failure.empty()) {
      metrics_.up.Set(1);
      backoff_.reset();
      // A fixed rate; a poll that took longer than the interval is followed at once.
      nextPoll = std::max(start + config_.pollInterval, end);
    } else {
      state_->clear();
      metrics_.up.Set(0);
      metrics_.failures.Increment();
      nextPoll = end + std::max<std::chrono::milliseconds>(config_.pollInterval, backoff_.afterFailure());
    }
    report(failure);
  }
  Disconnect(slot_);
  {
    const std::lock_guard lock(mutex_);
    finished_.store(true);
  }
  wake_.notify_all();
}

std::string BoardPoller::pollOnce() {
  if (!connected_) {
    const std::string ipText = ipv4TextOf(config_.host);
    if (ipText.empty()) return "cannot find the IPv4 address of '" + config_.host + "'";
    if (Connect(slot_, ipText.c_str(), config_.port) != kSuccess) {
      Disconnect(slot_);  // a failed Connect leaves its socket in the slot
      return "cannot connect";
    }
    connected_ = true;
    module_.forget();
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
  if (config_.module) {
    DecodedModule decoded = module_.poll();
    std::string problem;
    if (auto* module = std::get_if<ModuleReadings>(&decoded)) {
      readings.module = std::move(*module);
    } else {
      problem = std::get<std::string>(decoded);
      // The failure may have been an exchange: the next poll starts on a clean stream.
      dropConnection();
    }
    if (problem != lastModuleProblem_) {
      logLine("board " + config_.name + ": " + (problem.empty() ? "module read" : "module not read: " + problem));
      lastModuleProblem_ = problem;
    }
  }
  state_->publish(std::move(readings));
  return {};
}

// Replies carry no sequence number: after a failed exchange a late reply could pass for the next
// request's, so the slot connects afresh before the next poll.
void BoardPoller::dropConnection() {
  Disconnect(slot_);
  connected_ = false;
}

void BoardPoller::report(const std::string& failure) {
  if (failure == lastFailure_) return;
  const std::string board = "board " + config_.name + " (" + config_.address() + ")";
  logLine(failure.empty() ? board + " is up" : board + " is down: " + failure);
  lastFailure_ = failure;
}

}  // namespace bravik::exporter
