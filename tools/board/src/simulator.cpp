#include "bravik_board/simulator.h"

#include <atomic>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include <asio.hpp>

#include "model/analog.h"
#include "model/board_model.h"
#include "model/pluggable_module.h"
#include "serving/connection.h"
#include "serving/faults.h"
#include "serving/frame_log.h"
#include "serving/forward.h"

namespace bravik::board {
namespace {

using asio::ip::tcp;

// After a failed accept (such as running out of file descriptors), before the next attempt.
constexpr std::chrono::milliseconds kAcceptRetryPause{10};

// Whether the listener sets SO_REUSEADDR. Where sockets are file descriptors (POSIX systems) it
// lets a restarted simulator take its port again while old connections linger in TIME_WAIT;
// Winsock sockets are handles of their own type, and there the option would let a second
// listener share a port in use, so that a taken port would go unnoticed.
constexpr bool kReuseListeningAddress = std::is_same_v<tcp::acceptor::native_handle_type, int>;

}  // namespace

// Declared so that the model and the counters outlive the event loop, whose destruction ends
// the connections that still refer to them.
struct Simulator::Impl {
  explicit Impl(SimulatorOptions simulatorOptions)
      : options(std::move(simulatorOptions)), model(Clock::now(), pluggedModule(options)) {}

  static PluggableModule pluggedModule(const SimulatorOptions& options) {
    if (!options.moduleImage.empty()) return PluggableModule(std::span<const std::uint8_t>(options.moduleImage));
    PluggableModule module(options.module);
    module.setNoiseTolerance(NoiseTolerance(options.moduleNoiseTolerance));
    return module;
  }

  void log(std::string_view line) const {
    if (options.frameLog) options.frameLog(line);
  }

  asio::awaitable<void> serve(tcp::socket socket, std::size_t connectionId) {
    struct Counted {
      std::atomic<std::size_t>& open;
      explicit Counted(std::atomic<std::size_t>& counter) : open(counter) { ++open; }
      ~Counted() { --open; }
      Counted(const Counted&) = delete;
      Counted& operator=(const Counted&) = delete;
    } counted(openConnections);
    if (options.frameLog) {
      asio::error_code error;
      const tcp::endpoint peer = socket.remote_endpoint(error);
      log("conn " + std::to_string(connectionId) + " opened from " + (error ? "?" : describeEndpoint(peer)));
    }
    if (board) {
      co_await forwardConnection(std::move(socket), connectionId, *board, options);
    } else {
      co_await serveConnection(std::move(socket), connectionId, model, options);
    }
  }

  // The board of forwardTo, looked up once so that every connection dials the same address.
  void resolveBoard() {
    if (!options.forwardTo) return;
    const ForwardTarget& target = *options.forwardTo;
    const std::string text = target.host + ':' + std::to_string(target.port);
    tcp::resolver resolver(context);
    asio::error_code error;
    auto endpoints = resolver.resolve(target.host, std::to_string(target.port), tcp::resolver::numeric_service, error);
    if (error || endpoints.empty()) {
      throw std::runtime_error("cannot find the board " + text + ": " +
                               (error ? error.message() : std::string("no address")));
    }
    board = BoardAddress{std::move(endpoints), text};
  }

  asio::awaitable<void> acceptConnections() {
    std::size_t connectionId = 0;
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(kNoThrow);
      if (!acceptor.is_open()) co_return;
      if (error) {
        log("accept failed: " + error.message());
        asio::steady_timer retry(context, kAcceptRetryPause);
        co_await retry.async_wait(kNoThrow);
        continue;
      }
      asio::error_code ignored;
      // Replies are small; each should leave at once (and each piece of a split reply alone).
      socket.set_option(tcp::no_delay(true), ignored);
      asio::co_spawn(context, serve(std::move(socket), ++connectionId), asio::detached);
    }
  }

  SimulatorOptions options;
  BoardModel model;
  std::optional<BoardAddress> board;  // set when forwarding
  std::atomic<std::size_t> openConnections{0};
  std::atomic<std::uint16_t> port{0};
  asio::io_context context{1};  // one thread runs the loop
  asio::executor_work_guard<asio::io_context::executor_type> keepRunning{context.get_executor()};
  tcp::acceptor acceptor{context};
  std::thread background;
};

Simulator::Simulator(SimulatorOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Simulator::~Simulator() {
  stop();
  if (impl_->background.joinable()) impl_->background.join();
}

void Simulator::start() {
  impl_->resolveBoard();
  const tcp::endpoint endpoint(asio::ip::make_address(impl_->options.listenAddress), impl_->options.port);
  tcp::acceptor& acceptor = impl_->acceptor;
  try {
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(kReuseListeningAddress));
    acceptor.bind(endpoint);
    acceptor.listen(tcp::acceptor::max_listen_connections);
  } catch (...) {
    asio::error_code ignored;
    acceptor.close(ignored);
    throw;
  }
  impl_->port = acceptor.local_endpoint().port();
  asio::co_spawn(impl_->context, impl_->acceptConnections(), asio::detached);
}

void Simulator::run() { impl_->context.run(); }

void Simulator::runInBackground() {
  impl_->background = std::thread([this] { impl_->context.run(); });
}

void Simulator::stop() { impl_->context.stop(); }

std::uint16_t Simulator::port() const { return impl_->port; }

std::size_t Simulator::openConnections() const { return impl_->openConnections; }

}  // namespace bravik::board
