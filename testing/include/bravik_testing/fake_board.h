// A scripted stand-in for the board: a loopback TCP listener, served on a thread of its own, that
// records every 256-byte request exactly as it arrived and answers each from a script.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bravik_protocol/board_protocol.h"

namespace bravik::test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

using protocol::RequestBytes;

struct Request {
  std::size_t connection;  // 0 for the first accepted connection, then 1, ...
  RequestBytes bytes;
  std::chrono::steady_clock::time_point arrivedAt;
};

// What the board does with one request.
struct Answer {
  std::vector<Bytes> pieces;           // written in order, one write each
  std::chrono::milliseconds delay{0};  // before the first piece
  std::chrono::milliseconds gap{0};    // between pieces
  bool closeAfter = false;             // close the connection once the pieces are out

  static Answer reply(Bytes bytes) { return Answer{{std::move(bytes)}}; }
  static Answer inPieces(std::vector<Bytes> pieces, std::chrono::milliseconds gap = 5ms) {
    return Answer{std::move(pieces), 0ms, gap};
  }
  static Answer late(Bytes bytes, std::chrono::milliseconds delay) { return Answer{{std::move(bytes)}, delay}; }
  static Answer silence() { return Answer{}; }
  static Answer close() { return Answer{{}, 0ms, 0ms, true}; }
  static Answer replyThenClose(Bytes bytes) { return Answer{{std::move(bytes)}, 0ms, 0ms, true}; }
};

// A register reply carrying `word` in bytes 1 (low) and 2 (high).
inline Bytes registerReply(std::uint16_t word) {
  Bytes reply(protocol::kReadReplyBytes, 0);
  protocol::putWord(reply, protocol::kReplyWordOffset, word);
  return reply;
}

// A loopback port that refuses connections while the object lives: bound and never listening,
// so that no listener elsewhere can take it meanwhile.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  struct Holder;
  std::unique_ptr<Holder> holder_;
  std::uint16_t port_ = 0;
};

// A loopback port whose listener never completes another handshake while the object lives: its
// accept queue is full and it accepts nothing, so a connection attempt waits until the system
// gives up (minutes).
class StalledListener {
 public:
  StalledListener();
  ~StalledListener();
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;
  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  struct Holder;
  std::unique_ptr<Holder> holder_;
  std::uint16_t port_ = 0;
};

class FakeBoard {
 public:
  FakeBoard();
  ~FakeBoard();
  FakeBoard(const FakeBoard&) = delete;
  FakeBoard& operator=(const FakeBoard&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }

  // Answers for the next requests, in order, across all connections.
  void script(std::initializer_list<Answer> answers);
  void script(Answer answer);
  // Used once the script is used up; at first a three-byte reply of zeros.
  void setDefaultAnswer(Answer answer);
  // From now on the board never closes a connection that the library ends, as a board that has
  // gone away does not: whatever wakes a waiting call must come from the library's own side.
  void makeDeafToCloses();

  [[nodiscard]] std::vector<Request> requests() const;
  [[nodiscard]] std::size_t requestCount() const;
  [[nodiscard]] std::size_t connectionCount() const;
  // Connections that the library has closed (or reset) so far.
  [[nodiscard]] std::size_t closedConnectionCount() const;

  // Bounded waits; each returns whether the condition came true in time.
  bool waitForConnections(std::size_t count, std::chrono::milliseconds bound = 5s) const;
  bool waitForClosedConnections(std::size_t count, std::chrono::milliseconds bound = 5s) const;
  bool waitForRequests(std::size_t count, std::chrono::milliseconds bound = 5s) const;
  // Until every answer begun so far has been written out in full.
  bool waitUntilIdle(std::chrono::milliseconds bound = 10s) const;

 private:
  struct Server;
  friend struct Server;

  Answer takeAnswer(std::size_t connection, const RequestBytes& bytes);
  [[nodiscard]] bool deafToCloses() const;
  void answerFinished();
  void connectionAccepted();
  void connectionEnded();

  template <typename Condition>
  bool waitUntil(std::chrono::milliseconds bound, Condition condition) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, condition);
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<Answer> script_;
  Answer defaultAnswer_ = Answer::reply(Bytes(3, 0));
  std::vector<Request> requests_;
  std::size_t connections_ = 0;
  std::size_t closedConnections_ = 0;
  std::size_t answersInFlight_ = 0;
  bool deafToCloses_ = false;

  std::unique_ptr<Server> server_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace bravik::test
