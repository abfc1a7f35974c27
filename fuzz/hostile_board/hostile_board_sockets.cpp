// The hostile board on real loopback sockets, with the library's waits shortened.
#include "hostile_board/hostile_board.h"

#include <asio.hpp>

#include <algorithm>
#include <future>
#include <optional>
#include <thread>

#include "hostile_board/tcp_counters.h"
#include "hostile_board/timing.h"
#include "support/oracle.h"

namespace bravik::fuzz {

// The library's reply wait, shortened so that a silent board costs little. (The first receive of
// an exchange is bounded by the kernel's tick-based socket time-out, so a silent exchange lasts
// one to two ticks longer: 4 to 8 ms at 250 Hz.)
const std::chrono::milliseconds kReplyWait{4};
// The kernel's tick clock and the steady clock disagree by some microseconds.
const std::chrono::milliseconds kClockTolerance{1};
const std::chrono::milliseconds kCallSlack{500};

namespace {

// A slow board's pause before a piece of its reply.
constexpr std::chrono::milliseconds kPieceDelay{1};
// How long a board with delayed acknowledgements leaves a request unacknowledged.
constexpr std::chrono::milliseconds kLateAcknowledgement{2};
// A reply byte sent this long before the library's earliest possible deadline has surely arrived
// before that deadline: loopback delivers within the sending call, this is room for a busy machine.
constexpr std::chrono::milliseconds kArrivalMargin{2};
// The longest the board waits, after a call returned, for requests of that call still on the way.
constexpr std::chrono::milliseconds kSettleBound{1000};

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

struct Link {
  explicit Link(tcp::socket connected) : socket(std::move(connected)) {}
  tcp::socket socket;
  RequestBytes buffer{};
  std::uint64_t framesRead = 0;
  std::uint64_t sent = 0;
  bool readable = true;
  bool writable = true;
};

// Linux's TCP_QUICKACK, which asio has no name for. Set, it sends a pending acknowledgement at
// once; it lapses on its own, so it is set again for every request.
using QuickAck = asio::detail::socket_option::boolean<IPPROTO_TCP, TCP_QUICKACK>;

tcp::endpoint loopbackAnyPort() { return {asio::ip::address_v4::loopback(), 0}; }

}  // namespace

// Everything below runs on the board's own thread, but serve(), which only posts to it.
class HostileBoard::Server {
 public:
  Server() {
    acceptor_.open(tcp::v4());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(loopbackAnyPort());
    acceptor_.listen();
    refusing_.open(tcp::v4());
    refusing_.bind(loopbackAnyPort());
    port_ = acceptor_.local_endpoint().port();
    refusingPort_ = refusing_.local_endpoint().port();
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }

  ~Server() {
    asio::post(io_, [this] {
      work_.reset();
      io_.stop();
    });
    thread_.join();
  }

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] std::uint16_t refusingPort() const { return refusingPort_; }

  CallRecord serve(CallPlan plan, const std::function<void()>& call) {
    // Taken before the call starts: no exchange of the call can begin, and so give up, earlier.
    const Clock::time_point start = Clock::now();
    std::promise<CallRecord> settled;
    std::future<CallRecord> record = settled.get_future();
    std::promise<void> installed;
    asio::post(io_, [&] {
      begin(std::move(plan), start, settled);
      installed.set_value();
    });
    installed.get_future().wait();
    call();
    asio::post(io_, [this] { callReturned(); });
    const bool done = record.wait_for(kSettleBound * 4) == std::future_status::ready;
    require(done, "the hostile board settles every call");
    return record.get();
  }

 private:
  void accept() {
    acceptor_.async_accept([this](const asio::error_code& error, tcp::socket socket) {
      if (error) return;  // the board is stopping
      adopt(std::move(socket));
      accept();
    });
  }

  // One library connection at a time: a new one replaces the one before.
  void adopt(tcp::socket socket) {
    asio::error_code ignored;
    if (link_) link_->socket.close(ignored);
    socket.set_option(tcp::no_delay(true), ignored);
    socket.set_option(QuickAck(true), ignored);
    link_ = std::make_shared<Link>(std::move(socket));
    ++linksAccepted_;
    read(link_);
    trySettle();
  }

  void read(const std::shared_ptr<Link>& link) {
    const auto onRead = [this, link](const asio::error_code& error, std::size_t) {
      if (link != link_) return;  // a replaced connection
      if (error) {
        link->readable = false;
        trySettle();
        return;
      }
      ++link->framesRead;
      onFrame(*link);
      if (link->readable) read(link);
    };
    asio::async_read(link->socket, asio::buffer(link->buffer), onRead);
  }

  // The library sends its frames with Nagle's algorithm on: a frame that follows one the board
  // has not answered waits for the board's acknowledgement, which the kernel's delayed ACK holds
  // back by some 40 ms. The board acknowledges every request itself, at once or after a pause.
  void acknowledge(Link& link, bool late) const {
    if (late && !returned_) std::this_thread::sleep_for(kLateAcknowledgement);
    asio::error_code ignored;
    link.socket.set_option(QuickAck(true), ignored);
  }

  void begin(CallPlan plan, Clock::time_point start, std::promise<CallRecord>& settled) {
    ++callNumber_;
    plan_ = std::move(plan);
    record_ = CallRecord{};
    record_.strayFrames = strayFrames_;
    strayFrames_ = 0;
    nextExchangeStart_ = start;
    deferred_.clear();
    returned_ = false;
    linksAtStart_ = linksAccepted_;
    settled_ = &settled;
  }

  void onFrame(Link& link) {
    if (settled_ == nullptr) {
      acknowledge(link, false);
      ++strayFrames_;
      return;
    }
    // The library sent its next request, so it is done with the one before: whatever of that
    // reply was held back never goes out.
    deferred_.clear();
    const std::size_t index = record_.exchanges.size();
    record_.exchanges.push_back(ExchangeRecord{link.buffer, {}, 0, false, true});
    const bool planned = index < plan_.replies.size();
    acknowledge(link, planned && plan_.replies[index].lateAcknowledgement);
    if (planned && link.writable) answer(link, plan_.replies[index], record_.exchanges.back());
    trySettle();
  }

  void answer(Link& link, ReplyPlan& reply, ExchangeRecord& exchange) {
    const Clock::time_point start = nextExchangeStart_;
    const Clock::time_point surelyWaiting = start + kReplyWait - kArrivalMargin;
    std::optional<Clock::time_point> completedAt;
    for (Piece& piece : reply.pieces) {
      if (piece.deferred) {
        deferred_.push_back(std::move(piece));
        continue;
      }
      // A slow board, not a wait for readiness: the library must keep waiting through it.
      if (piece.delayed && !returned_) std::this_thread::sleep_for(kPieceDelay);
      const Clock::time_point before = Clock::now();
      if (!write(link, piece.bytes, exchange)) break;
      const bool inTime = Clock::now() <= surelyWaiting;
      exchange.onlyInTime = exchange.onlyInTime && inTime;
      if (!completedAt && exchange.sent.size() >= reply.needed) {
        completedAt = before;
        exchange.completeInTime = inTime;
      }
    }
    closeAsPlanned(link, reply.close);
    // The earliest the library can start its next exchange: once it has the needed bytes, or once
    // this exchange's wait is over, or at once after a close.
    const Clock::time_point waitOver = start + kReplyWait;
    if (reply.close != Close::none) {
      nextExchangeStart_ = start;
    } else {
      nextExchangeStart_ = completedAt ? std::min(*completedAt, waitOver) : waitOver;
    }
  }

  bool write(Link& link, const Bytes& bytes, ExchangeRecord& exchange) {
    asio::error_code error;
    const std::size_t written = asio::write(link.socket, asio::buffer(bytes), error);
    exchange.sent.insert(exchange.sent.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(written));
    if (!returned_) exchange.sentWhileCallRan += written;
    link.sent += written;
    if (error) link.writable = false;  // the library closed its end
    return !error;
  }

  void closeAsPlanned(Link& link, Close close) {
    if (close == Close::none) return;
    asio::error_code ignored;
    record_.closed = true;
    link.writable = false;
    deferred_.clear();
    if (close == Close::orderly) {
      // The read side stays open: the library's later requests still arrive and are checked.
      link.socket.shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    record_.reset = true;
    link.readable = false;
    link.socket.set_option(asio::socket_base::linger(true, 0), ignored);
    link.socket.close(ignored);
  }

  void callReturned() {
    returned_ = true;
    settleTimer_.expires_after(kSettleBound);
    settleTimer_.async_wait([this, call = callNumber_](const asio::error_code& error) {
      if (!error && call == callNumber_) settle();
    });
    trySettle();
  }

  // Every byte that reached the board's socket has been read as frames.
  [[nodiscard]] bool allArrivedFramesRead() const {
    return bytesReceived(link_->socket.native_handle()) <= link_->framesRead * kRequestSize;
  }

  void trySettle() {
    if (!returned_ || settled_ == nullptr) return;
    const bool linkOpened = !plan_.opensLink || linksAccepted_ > linksAtStart_;
    const bool framesIn =
        !link_ || !link_->readable || (record_.exchanges.size() >= plan_.replies.size() && allArrivedFramesRead());
    if (linkOpened && framesIn) settle();
  }

  void settle() {
    settleTimer_.cancel();
    if (link_ && link_->writable && !record_.exchanges.empty()) {
      for (const Piece& piece : deferred_) {
        if (!write(*link_, piece.bytes, record_.exchanges.back())) break;
      }
      record_.exchanges.back().onlyInTime = record_.exchanges.back().onlyInTime && deferred_.empty();
    }
    deferred_.clear();
    record_.bytesSentOnLink = link_ ? link_->sent : 0;
    std::promise<CallRecord>* settled = settled_;
    settled_ = nullptr;
    settled->set_value(std::move(record_));
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  tcp::acceptor acceptor_{io_};
  tcp::acceptor refusing_{io_};
  asio::steady_timer settleTimer_{io_};
  std::uint16_t port_ = 0;
  std::uint16_t refusingPort_ = 0;
  std::thread thread_;

  std::shared_ptr<Link> link_;
  std::size_t linksAccepted_ = 0;
  std::size_t strayFrames_ = 0;

  // The call being served.
  std::uint64_t callNumber_ = 0;
  CallPlan plan_;
  CallRecord record_;
  Clock::time_point nextExchangeStart_;
  std::vector<Piece> deferred_;
  bool returned_ = false;
  std::size_t linksAtStart_ = 0;
  std::promise<CallRecord>* settled_ = nullptr;
};

HostileBoard::HostileBoard() : server_(std::make_unique<Server>()) {}
HostileBoard::~HostileBoard() = default;

bool HostileBoard::injectsFaults() const noexcept { return false; }

bool HostileBoard::repliesReachedLibrary(platform::Socket socket, std::uint64_t count) const {
  return awaitBytesReceived(static_cast<int>(static_cast<std::uintptr_t>(socket)), count, kSettleBound);
}

std::uint16_t HostileBoard::port() const noexcept { return server_->port(); }
std::uint16_t HostileBoard::refusingPort() const noexcept { return server_->refusingPort(); }

CallRecord HostileBoard::serve(CallPlan plan, const std::function<void()>& call) {
  return server_->serve(std::move(plan), call);
}

}  // namespace bravik::fuzz
