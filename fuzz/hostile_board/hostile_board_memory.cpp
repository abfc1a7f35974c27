// The hostile board on the library's in-memory sockets. It answers on the library's own thread,
// the moment a request is complete, by scheduling its reply pieces on the simulated clock, so a
// slow board or a silent one costs no real time and every time it reports is exact: an exchange's
// deadline is the moment its request arrived plus the reply wait, and a byte that arrives by then
// is read.
#include <algorithm>
#include <atomic>

#include "hostile_board/hostile_board.h"
#include "hostile_board/timing.h"
#include "memory_sockets/memory_board.h"
#include "support/oracle.h"

namespace bravik::fuzz {

// The library's own reply wait: on the simulated clock it costs nothing.
const std::chrono::milliseconds kReplyWait{3000};
const std::chrono::milliseconds kClockTolerance{0};
const std::chrono::milliseconds kCallSlack{0};

namespace {

namespace memory = platform::memory;
using platform::Deadline;

// A slow board's pause before a piece of its reply: three of them end exactly at the deadline.
constexpr std::chrono::milliseconds kPieceDelay{1000};
// How long a board with delayed acknowledgements lets a request wait before it replies.
constexpr std::chrono::milliseconds kLateAcknowledgement{500};

// Each board listens on a port of its own, and the port above it refuses.
std::atomic<std::uint16_t> nextPort{20000};

// One piece of a reply on its way: whose exchange it answers and when it arrives.
struct Scheduled {
  std::size_t exchange;
  Deadline at;
  std::size_t bytes;
  bool afterReturn;  // held back until the call had returned
};

}  // namespace

class HostileBoard::Server final : public memory::Listener {
 public:
  Server() : port_(nextPort.fetch_add(2)) { memory::listen(port_, this); }
  ~Server() override { memory::listen(port_, nullptr); }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] std::uint16_t refusingPort() const { return static_cast<std::uint16_t>(port_ + 1); }

  CallRecord serve(CallPlan plan, const std::function<void()>& call) {
    plan_ = std::move(plan);
    record_ = CallRecord{};
    record_.strayFrames = std::exchange(strayFrames_, 0);
    scheduled_.clear();
    deadlines_.clear();
    deferred_.clear();
    memory::injectFaults(
        {plan_.faults.noSocket, plan_.faults.bindFails, plan_.faults.prepareFails, plan_.faults.closeFails});
    callStart_ = platform::now();
    if (link_) {
      link_->limitSends(plan_.faults.sendLimit);
      link_->stallSendsUntil(callStart_ + plan_.faults.sendStall);
    }
    serving_ = true;

    const std::uint64_t misusesBefore = memory::misuses();
    call();
    const Deadline returned = platform::now();

    serving_ = false;
    memory::injectFaults({});
    require(memory::misuses() == misusesBefore, "no socket is used that is not open");
    if (link_) {
      link_->limitSends(0);
      link_->stallSendsUntil(Deadline{});
      // The call is over: nothing the board still had on its way waits any longer.
      link_->arriveBy(returned);
      lastScheduled_ = std::min(lastScheduled_, returned);
      if (writable_ && !record_.exchanges.empty()) {
        for (const Piece& piece : deferred_) send(record_.exchanges.size() - 1, piece.bytes, returned, true);
        if (!deferred_.empty()) record_.exchanges.back().onlyInTime = false;
      }
    }
    deferred_.clear();
    account(returned);
    return std::move(record_);
  }

  memory::ConnectAnswer connecting() override { return {true, serving_ ? plan_.faults.handshake : kNoWait}; }

  // One library connection at a time: a new one replaces the one before, which is reset.
  void accepted(const std::shared_ptr<memory::Link>& link) override {
    if (link_) link_->resetAt(platform::now());
    link_ = link;
    link_->limitSends(serving_ ? plan_.faults.sendLimit : 0);
    frameBytes_ = 0;
    readable_ = true;
    writable_ = true;
    lastScheduled_ = Deadline{};
  }

  void received(memory::Link& link, std::span<const std::uint8_t> bytes) override {
    if (&link != link_.get() || !readable_) return;  // a replaced or reset connection: nobody reads it
    while (!bytes.empty()) {
      const std::size_t taken = std::min(bytes.size(), kRequestSize - frameBytes_);
      std::copy_n(bytes.begin(), taken, frame_.begin() + static_cast<std::ptrdiff_t>(frameBytes_));
      frameBytes_ += taken;
      bytes = bytes.subspan(taken);
      if (frameBytes_ == kRequestSize) {
        frameBytes_ = 0;
        onFrame();
      }
    }
  }

 private:
  static constexpr std::chrono::milliseconds kNoWait{0};

  void onFrame() {
    if (!serving_) {
      ++strayFrames_;
      return;
    }
    // The library sent its next request, so it is done with the one before: whatever of that
    // reply was held back never goes out.
    deferred_.clear();
    const Deadline arrived = platform::now();
    record_.exchanges.push_back(ExchangeRecord{frame_, {}, 0, false, true});
    // The library's wait began before its send: on a full send path, when the call began.
    const bool waitedForRoom = record_.exchanges.size() == 1 && plan_.faults.sendStall > kNoWait;
    deadlines_.push_back((waitedForRoom ? callStart_ : arrived) + kReplyWait);
    const std::size_t index = record_.exchanges.size() - 1;
    if (index < plan_.replies.size() && writable_) answer(index, plan_.replies[index], arrived);
  }

  void answer(std::size_t index, ReplyPlan& reply, Deadline arrived) {
    Deadline at = arrived + (reply.lateAcknowledgement ? kLateAcknowledgement : kNoWait);
    for (Piece& piece : reply.pieces) {
      if (piece.deferred) {
        deferred_.push_back(std::move(piece));
        continue;
      }
      if (piece.delayed) at += kPieceDelay;
      at = send(index, piece.bytes, at + piece.gap);
    }
    if (reply.close == Close::none) return;
    record_.closed = true;
    writable_ = false;
    deferred_.clear();
    if (reply.close == Close::orderly) {
      // The read side stays open: the library's later requests still arrive and are checked.
      link_->closeAt(at);
      return;
    }
    record_.reset = true;
    readable_ = false;
    link_->resetAt(at);
  }

  // Sends in order, as a stream does: a piece cannot overtake one sent before it.
  Deadline send(std::size_t index, const Bytes& bytes, Deadline at, bool afterReturn = false) {
    at = std::max(at, lastScheduled_);
    lastScheduled_ = at;
    link_->deliver(bytes, at);
    scheduled_.push_back({index, at, bytes.size(), afterReturn});
    Bytes& sent = record_.exchanges[index].sent;
    sent.insert(sent.end(), bytes.begin(), bytes.end());
    return at;
  }

  // What the library saw of each reply while the call ran, now that the call has returned.
  void account(Deadline returned) {
    std::vector<std::size_t> arrivedInTime(record_.exchanges.size(), 0);
    for (const Scheduled& piece : scheduled_) {
      ExchangeRecord& exchange = record_.exchanges[piece.exchange];
      const Deadline deadline = deadlines_[piece.exchange];
      // Pieces still on their way when the call returned arrived as it returned.
      exchange.onlyInTime = exchange.onlyInTime && !piece.afterReturn && std::min(piece.at, returned) <= deadline;
      if (piece.afterReturn) continue;
      if (piece.at <= returned) exchange.sentWhileCallRan += piece.bytes;
      if (piece.at <= deadline) arrivedInTime[piece.exchange] += piece.bytes;
    }
    for (std::size_t index = 0; index < record_.exchanges.size(); ++index) {
      const std::size_t needed = index < plan_.replies.size() ? plan_.replies[index].needed : 0;
      record_.exchanges[index].completeInTime = arrivedInTime[index] >= needed;
    }
  }

  std::uint16_t port_;
  std::shared_ptr<memory::Link> link_;
  RequestBytes frame_{};
  std::size_t frameBytes_ = 0;  // of the request coming in
  bool readable_ = true;
  bool writable_ = true;
  Deadline lastScheduled_{};
  std::size_t strayFrames_ = 0;

  // The call being served.
  bool serving_ = false;
  Deadline callStart_{};
  CallPlan plan_;
  CallRecord record_;
  std::vector<Deadline> deadlines_;  // of each exchange
  std::vector<Scheduled> scheduled_;
  std::vector<Piece> deferred_;
};

HostileBoard::HostileBoard() : server_(std::make_unique<Server>()) {}
HostileBoard::~HostileBoard() = default;

bool HostileBoard::injectsFaults() const noexcept { return true; }

// Bytes reach the in-memory socket the moment they are scheduled for, and the board moved every
// one to the call's return at the latest.
bool HostileBoard::repliesReachedLibrary(platform::Socket, std::uint64_t) const { return true; }

std::uint16_t HostileBoard::port() const noexcept { return server_->port(); }
std::uint16_t HostileBoard::refusingPort() const noexcept { return server_->refusingPort(); }

CallRecord HostileBoard::serve(CallPlan plan, const std::function<void()>& call) {
  return server_->serve(std::move(plan), call);
}

}  // namespace bravik::fuzz
