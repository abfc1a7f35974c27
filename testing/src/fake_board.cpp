#include "bravik_testing/fake_board.h"

#include <asio.hpp>
#include <stdexcept>
#include <asio/experimental/as_tuple.hpp>

namespace bravik::test {

using asio::ip::tcp;

struct FakeBoard::Server {
  asio::io_context context;
  tcp::acceptor acceptor{context, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)};
  std::vector<tcp::socket> deafConnections;  // ended by the library, never by the board

  asio::awaitable<void> wait(std::chrono::milliseconds duration) {
    if (duration <= 0ms) co_return;
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
  }

  asio::awaitable<void> serve(FakeBoard& board, tcp::socket socket, std::size_t connection) {
    for (;;) {
      RequestBytes request{};
      const auto [readError, count] =
          co_await asio::async_read(socket, asio::buffer(request), asio::experimental::as_tuple(asio::use_awaitable));
      if ((readError || count != request.size()) && board.deafToCloses()) {
        deafConnections.push_back(std::move(socket));
        co_return;
      }
      if (readError || count != request.size()) {
        // Closed before it is counted, so that a count of closed connections is one of freed descriptors.
        asio::error_code ignored;
        socket.close(ignored);
        board.connectionEnded();
        co_return;
      }
      const Answer answer = board.takeAnswer(connection, request);
      struct Finished {
        FakeBoard& board;
        ~Finished() { board.answerFinished(); }
      } finished{board};
      co_await wait(answer.delay);
      for (std::size_t piece = 0; piece < answer.pieces.size(); ++piece) {
        if (piece > 0) co_await wait(answer.gap);
        const auto [writeError, written] = co_await asio::async_write(
            socket, asio::buffer(answer.pieces[piece]), asio::experimental::as_tuple(asio::use_awaitable));
        if (writeError) co_return;
      }
      if (answer.closeAfter) {
        asio::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        co_return;
      }
    }
  }

  asio::awaitable<void> accept(FakeBoard& board) {
    for (std::size_t connection = 0;; ++connection) {
      auto [error, socket] = co_await acceptor.async_accept(asio::experimental::as_tuple(asio::use_awaitable));
      if (error) co_return;
      socket.set_option(tcp::no_delay(true));
      board.connectionAccepted();
      asio::co_spawn(context, serve(board, std::move(socket), connection), asio::detached);
    }
  }
};

FakeBoard::FakeBoard() : server_(std::make_unique<Server>()) {
  port_ = server_->acceptor.local_endpoint().port();
  asio::co_spawn(server_->context, server_->accept(*this), asio::detached);
  thread_ = std::thread([this] { server_->context.run(); });
}

FakeBoard::~FakeBoard() {
  server_->context.stop();
  thread_.join();
}

void FakeBoard::script(std::initializer_list<Answer> answers) {
  std::lock_guard lock(mutex_);
  script_.insert(script_.end(), answers.begin(), answers.end());
}

void FakeBoard::script(Answer answer) { script({std::move(answer)}); }

void FakeBoard::makeDeafToCloses() {
  const std::lock_guard lock(mutex_);
  deafToCloses_ = true;
}

bool FakeBoard::deafToCloses() const {
  const std::lock_guard lock(mutex_);
  return deafToCloses_;
}

void FakeBoard::setDefaultAnswer(Answer answer) {
  std::lock_guard lock(mutex_);
  defaultAnswer_ = std::move(answer);
}

std::vector<Request> FakeBoard::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t FakeBoard::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

std::size_t FakeBoard::closedConnectionCount() const {
  std::lock_guard lock(mutex_);
  return closedConnections_;
}

bool FakeBoard::waitForClosedConnections(std::size_t count, std::chrono::milliseconds bound) const {
  return waitUntil(bound, [&] { return closedConnections_ >= count; });
}

std::size_t FakeBoard::connectionCount() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool FakeBoard::waitForConnections(std::size_t count, std::chrono::milliseconds bound) const {
  return waitUntil(bound, [&] { return connections_ >= count; });
}

bool FakeBoard::waitForRequests(std::size_t count, std::chrono::milliseconds bound) const {
  return waitUntil(bound, [&] { return requests_.size() >= count; });
}

bool FakeBoard::waitUntilIdle(std::chrono::milliseconds bound) const {
  return waitUntil(bound, [&] { return answersInFlight_ == 0; });
}

Answer FakeBoard::takeAnswer(std::size_t connection, const RequestBytes& bytes) {
  std::lock_guard lock(mutex_);
  requests_.push_back({connection, bytes, std::chrono::steady_clock::now()});
  ++answersInFlight_;
  Answer answer = defaultAnswer_;
  if (!script_.empty()) {
    answer = std::move(script_.front());
    script_.pop_front();
  }
  changed_.notify_all();
  return answer;
}

void FakeBoard::answerFinished() {
  std::lock_guard lock(mutex_);
  --answersInFlight_;
  changed_.notify_all();
}

void FakeBoard::connectionEnded() {
  std::lock_guard lock(mutex_);
  ++closedConnections_;
  changed_.notify_all();
}

void FakeBoard::connectionAccepted() {
  std::lock_guard lock(mutex_);
  ++connections_;
  changed_.notify_all();
}

struct RefusingPort::Holder {
  asio::io_context context;
  tcp::socket socket{context};
};

RefusingPort::RefusingPort() : holder_(std::make_unique<Holder>()) {
  holder_->socket.open(tcp::v4());
  holder_->socket.bind(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  port_ = holder_->socket.local_endpoint().port();
}

RefusingPort::~RefusingPort() = default;

struct StalledListener::Holder {
  asio::io_context context;
  tcp::acceptor acceptor{context};
  std::vector<tcp::socket> queued;  // connections that fill the accept queue, and the first one left waiting
};

StalledListener::StalledListener() : holder_(std::make_unique<Holder>()) {
  const tcp::endpoint loopback(asio::ip::make_address_v4("127.0.0.1"), 0);
  holder_->acceptor.open(tcp::v4());
  holder_->acceptor.bind(loopback);
  holder_->acceptor.listen(0);
  port_ = holder_->acceptor.local_endpoint().port();
  const tcp::endpoint target(loopback.address(), port_);
  // Connect until an attempt stays unanswered: from then on the queue is full.
  constexpr int kMostQueued = 16;
  for (int attempt = 0; attempt < kMostQueued; ++attempt) {
    tcp::socket& client = holder_->queued.emplace_back(holder_->context);
    bool answered = false;
    client.async_connect(target, [&answered](const asio::error_code&) { answered = true; });
    holder_->context.restart();
    holder_->context.run_for(500ms);
    if (!answered) return;
  }
  throw std::runtime_error("the listener's accept queue did not fill");
}

StalledListener::~StalledListener() = default;

}  // namespace bravik::test
