#include "bravik_testing/send_path_board.h"

#include <array>
#include <asio.hpp>

#include "Bravik.h"

namespace bravik::test {

using asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kRequestSize = 256;
constexpr std::array<std::uint8_t, 3> kReply{0xF0, 0x00, 0x00};
// As little room as the system gives, so that a few requests fill the board's side.
constexpr int kReceiveBuffer = 1;
// A request that the board cannot see yet is answered after this much quiet.
constexpr auto kUnseenRequestQuiet = 20ms;
// A call that has had all its answers and goes on this long is stuck in a send.
constexpr auto kStallQuiet = 300ms;
// Reading again: this many bytes at a time, this far apart.
constexpr std::size_t kDrainPiece = 4096;
constexpr auto kDrainInterval = 100ms;

}  // namespace

struct SendPathBoard::Server {
  asio::io_context context;
  tcp::acceptor acceptor{context};
};

SendPathBoard::SendPathBoard(AfterStall after, std::chrono::milliseconds drainAfter)
    : after_(after), drainAfter_(drainAfter), server_(std::make_unique<Server>()) {
  tcp::acceptor& acceptor = server_->acceptor;
  acceptor.open(tcp::v4());
  // Taken over by the accepted connection.
  acceptor.set_option(asio::socket_base::receive_buffer_size(kReceiveBuffer));
  acceptor.bind(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  acceptor.listen();
  acceptor.non_blocking(true);
  thread_ = std::thread([this] { serve(); });
}

SendPathBoard::~SendPathBoard() {
  stopping_ = true;
  thread_.join();
}

std::uint16_t SendPathBoard::port() const { return server_->acceptor.local_endpoint().port(); }

void SendPathBoard::serve() {
  tcp::socket socket(server_->context);
  asio::error_code error;
  while (!stopping_) {
    server_->acceptor.accept(socket, error);
    if (!error) break;
    std::this_thread::sleep_for(1ms);
  }
  if (stopping_) return;
  socket.non_blocking(true);

  std::size_t bytesRead = 0;
  std::size_t replies = 0;
  std::size_t callsEndedSeen = 0;
  auto lastChange = std::chrono::steady_clock::now();
  auto nextDrain = lastChange;
  std::array<std::uint8_t, kDrainPiece> drained{};
  while (!stopping_) {
    const std::size_t waiting = socket.available(error);
    if (error) return;
    const auto now = std::chrono::steady_clock::now();
    const std::size_t seen = (bytesRead + waiting) / kRequestSize;
    const std::size_t begun = exchangesBegun_;
    const std::size_t ended = callsEnded_;
    if (ended != callsEndedSeen) {
      callsEndedSeen = ended;
      lastChange = now;
    }
    // A request that waits unread is answered at once, one not seen yet after a short quiet:
    // never more answers than requests.
    const bool answer = replies < begun && (replies < seen || now - lastChange > kUnseenRequestQuiet);
    if (answer && !stalled_) {
      socket.write_some(asio::buffer(kReply), error);
      ++replies;
      lastChange = now;
    } else if (!stalled_ && replies == begun && callsEndedSeen < callsBegun_ && now - lastChange > kStallQuiet) {
      stalled_ = true;
      nextDrain = now + drainAfter_;
    } else if (stalled_ && after_ == AfterStall::drainLate && now >= nextDrain) {
      bytesRead += socket.read_some(asio::buffer(drained), error);
      nextDrain = now + kDrainInterval;
    }
    std::this_thread::sleep_for(1ms);
  }
}

StalledRun callUntilStalled(SendPathBoard& board, std::uint16_t slot, std::size_t exchangesPerCall,
                            const std::function<void()>& call) {
  constexpr auto kFillBound = 20s;
  constexpr auto kRescueAfter = 10s;
  using Clock = std::chrono::steady_clock;
  std::atomic<Clock::rep> callStarted{0};  // 0: no call under way
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    while (!done) {
      const Clock::rep started = callStarted;
      if (started != 0 && Clock::now() - Clock::time_point(Clock::duration(started)) > kRescueAfter) {
        static_cast<void>(Disconnect(slot));
        return;
      }
      std::this_thread::sleep_for(50ms);
    }
  });
  StalledRun run;
  const auto giveUp = Clock::now() + kFillBound;
  // The call under way as the board stalls is the one that meets the full send path; the one
  // after it finds the path still full.
  int callsAfterStall = 0;
  while (callsAfterStall < 2 && Clock::now() < giveUp) {
    const auto start = Clock::now();
    callStarted = start.time_since_epoch().count();
    board.callBegins(exchangesPerCall);
    call();
    board.callEnded();
    callStarted = 0;
    run.longestCall = std::max(run.longestCall, Clock::now() - start);
    if (board.stalled()) ++callsAfterStall;
  }
  done = true;
  watchdog.join();
  run.stalled = board.stalled();
  return run;
}

void shrinkSendBuffer(platform::Socket socket) {
  const int size = 1;
  const auto handle = static_cast<asio::detail::socket_type>(static_cast<std::uintptr_t>(socket));
  static_cast<void>(
      ::setsockopt(handle, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), static_cast<int>(sizeof size)));
}

}  // namespace bravik::test
