// Winsock 2 on Windows.
//
// Microsoft documents a socket whose blocking send or receive timed out through SO_SNDTIMEO or
// SO_RCVTIMEO as being in an indeterminate state, so sockets here carry no time-out. The first
// receive of every reply is an overlapped WSARecv instead, posted once the request is out and
// waited for on an event until the deadline; past it the receive is cancelled with CancelIoEx and
// its end awaited, which leaves the socket as it was, so a slot whose board missed a reply goes
// on. A reply that is already there completes the receive at once, as a blocking recv would. The
// drain before each request asks with FIONREAD how many bytes are waiting and receives only when
// there are some. An exchange thus costs a plain blocking send and receive and one FIONREAD, where
// waiting with select() first and draining with a receive of its own cost two calls more: under
// Wine each is a round trip to its server.
//
// Connected sockets are non-blocking (overlapped receives do not depend on it), so that a send
// that finds no room waits for it with select(), and a reply that comes in pieces is gathered
// with select() and recv(). select() is safe here: each call watches one socket, far below the
// set's capacity. A socket that could not be switched is tried again before each send; while it
// stays blocking its sends wait for room first, so the deadline bounds them too.
//
// A select() in one thread does not return when another thread shuts its socket down, so those
// waits run in slices, and between slices a wait looks whether shutDown() has marked its socket.
//
// Every Winsock call goes through the table of winsock_calls.h.
#include "platform/socket_platform.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <mutex>

#include "platform/winsock_calls.h"

namespace bravik::platform {
namespace {

// A posted receive's overlapped record and the event that its end sets. Records are kept in a
// pool, each with its event made once, so that an exchange creates nothing.
struct PostedReceive {
  WSAOVERLAPPED overlapped;
  HANDLE event;
  PostedReceive* nextFree;
};

const WinsockCalls& calls = winsockCalls;

SOCKET handleOf(Socket socket) noexcept { return static_cast<SOCKET>(static_cast<std::uintptr_t>(socket)); }

sockaddr_in ipv4SocketAddress(std::uint32_t address, std::uint16_t port) noexcept {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(port);
  socketAddress.sin_addr.s_addr = address;
  return socketAddress;
}

timeval timeLeftUntil(Deadline deadline) noexcept {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return timeval{0, 0};
  const auto micros = std::chrono::ceil<std::chrono::microseconds>(left).count();
  constexpr long long kMicrosPerSecond = 1'000'000;
  const long long seconds = micros / kMicrosPerSecond;
  return timeval{seconds > LONG_MAX ? LONG_MAX : static_cast<long>(seconds),
                 static_cast<long>(micros % kMicrosPerSecond)};
}

// Milliseconds left until the deadline, rounded up so that a wait never ends early.
DWORD millisecondsUntil(Deadline deadline) noexcept {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  constexpr auto kLongest = static_cast<long long>(INFINITE - 1);
  return static_cast<DWORD>(milliseconds > kLongest ? kLongest : milliseconds);
}

// The sockets that shutDown() has marked and that are not closed yet: at most one per slot.
class ShutDownSockets {
 public:
  void mark(SOCKET handle) noexcept {
    const std::lock_guard lock(lock_);
    if (count_ < handles_.size()) handles_[count_++] = handle;
  }
  void forget(SOCKET handle) noexcept {
    const std::lock_guard lock(lock_);
    const auto end = handles_.begin() + static_cast<std::ptrdiff_t>(count_);
    const auto found = std::find(handles_.begin(), end, handle);
    if (found != end) *found = handles_[--count_];
  }
  [[nodiscard]] bool marked(SOCKET handle) noexcept {
    const std::lock_guard lock(lock_);
    const auto end = handles_.begin() + static_cast<std::ptrdiff_t>(count_);
    return std::find(handles_.begin(), end, handle) != end;
  }

 private:
  std::mutex lock_;
  std::array<SOCKET, 1024> handles_{};
  std::size_t count_ = 0;
};

ShutDownSockets shutDownSockets;

// How long a select() runs before its wait looks whether the socket was shut down.
constexpr std::chrono::milliseconds kShutDownCheckInterval{50};

enum class Readiness : std::uint8_t { readable, writable };

// Waits until the socket is readable (or writable) or the deadline passes; a socket that another
// thread shut down meanwhile ends the wait as a closed connection.
IoStatus waitUntil(SOCKET handle, Readiness readiness, Deadline deadline) noexcept {
  for (;;) {
    fd_set sockets;
    FD_ZERO(&sockets);
    FD_SET(handle, &sockets);
    const Deadline sliceEnd = std::min(deadline, Clock::now() + kShutDownCheckInterval);
    timeval wait = timeLeftUntil(sliceEnd);
    fd_set* readable = readiness == Readiness::readable ? &sockets : nullptr;
    fd_set* writable = readiness == Readiness::writable ? &sockets : nullptr;
    const int ready = calls.select(0, readable, writable, nullptr, &wait);
    if (ready > 0) return IoStatus::ready;
    if (ready < 0) return IoStatus::failed;
    if (shutDownSockets.marked(handle)) return IoStatus::closed;
    // A select() can end up to a clock tick early: only the clock says that the deadline passed.
    if (Clock::now() >= deadline) return IoStatus::timedOut;
  }
}

bool wouldBlock() noexcept { return ::WSAGetLastError() == WSAEWOULDBLOCK; }

int clampedLength(std::size_t size) noexcept { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

IoResult receiveWhenReadable(Socket socket, std::span<std::uint8_t> buffer, Deadline deadline) noexcept {
  const SOCKET handle = handleOf(socket);
  for (;;) {
    const IoStatus ready = waitUntil(handle, Readiness::readable, deadline);
    if (ready != IoStatus::ready) return {ready, 0};
    const int count = calls.receive(handle, reinterpret_cast<char*>(buffer.data()), clampedLength(buffer.size()), 0);
    if (count > 0) return {IoStatus::transferred, static_cast<std::size_t>(count)};
    if (count == 0) return {IoStatus::closed, 0};
    if (!wouldBlock()) return {IoStatus::failed, 0};
  }
}

// One record for each exchange under way at once; the slots bound how many that can be. An
// exchange past them, or one whose event could not be made, waits with select().
constexpr std::size_t kMostPostedReceives = 1024;
PostedReceive postedReceives[kMostPostedReceives];
SRWLOCK poolLock = SRWLOCK_INIT;
PostedReceive* freeRecords = nullptr;
std::size_t recordsHandedOut = 0;

void giveBack(PostedReceive* record) noexcept {
  ::AcquireSRWLockExclusive(&poolLock);
  record->nextFree = freeRecords;
  freeRecords = record;
  ::ReleaseSRWLockExclusive(&poolLock);
}

PostedReceive* takeRecord() noexcept {
  ::AcquireSRWLockExclusive(&poolLock);
  PostedReceive* record = freeRecords;
  if (record != nullptr) {
    freeRecords = record->nextFree;
  } else if (recordsHandedOut < kMostPostedReceives) {
    record = &postedReceives[recordsHandedOut++];
  }
  ::ReleaseSRWLockExclusive(&poolLock);
  if (record != nullptr && record->event == nullptr) {
    record->event = calls.createEvent(nullptr, TRUE, FALSE, nullptr);
    if (record->event == nullptr) {
      giveBack(record);
      return nullptr;
    }
  }
  return record;
}

// What an overlapped receive came to once it ended: `wait` waits for its end.
IoResult resultOfPosted(SOCKET handle, PostedReceive& record, bool wait, bool cancelledAtDeadline) noexcept {
  DWORD count = 0;
  DWORD flags = 0;
  if (!calls.overlappedResult(handle, &record.overlapped, &count, wait ? TRUE : FALSE, &flags)) {
    const bool timedOut = cancelledAtDeadline && ::WSAGetLastError() == WSA_OPERATION_ABORTED;
    return {timedOut ? IoStatus::timedOut : IoStatus::failed, 0};
  }
  if (count == 0) return {IoStatus::closed, 0};
  return {IoStatus::transferred, static_cast<std::size_t>(count)};
}

enum class Posting : std::uint8_t {
  underWay,   // the reply has not come yet: its arrival will complete the receive
  completed,  // it ended at once, with the result given
  refused,    // the system would not take it without blocking: wait with select() instead
};

Posting post(SOCKET handle, PostedReceive& record, std::span<std::uint8_t> buffer, IoResult& result) noexcept {
  record.overlapped = WSAOVERLAPPED{};
  record.overlapped.hEvent = record.event;
  WSABUF piece{static_cast<ULONG>(clampedLength(buffer.size())), reinterpret_cast<char*>(buffer.data())};
  DWORD flags = 0;
  if (calls.postReceive(handle, &piece, 1, nullptr, &flags, &record.overlapped, nullptr) != 0) {
    const int error = ::WSAGetLastError();
    if (error == WSA_IO_PENDING) return Posting::underWay;
    if (error == WSAEWOULDBLOCK) return Posting::refused;
    result = {IoStatus::failed, 0};
    return Posting::completed;
  }
  result = resultOfPosted(handle, record, false, false);
  return Posting::completed;
}

// Ends a receive under way. The system completes a cancelled receive at once; the caller awaits
// its end, so that no byte lands in the buffer afterwards.
void cancelPosted(SOCKET handle, PostedReceive& record) noexcept {
  static_cast<void>(calls.cancelIo(reinterpret_cast<HANDLE>(handle), &record.overlapped));
}

}  // namespace

Deadline now() noexcept { return Clock::now(); }

void startSockets() noexcept {
  WSADATA data;
  constexpr WORD kWinsockVersion = MAKEWORD(2, 2);
  // The outcome is not needed: when the start failed, creating the socket fails.
  static_cast<void>(calls.startup(kWinsockVersion, &data));
}

Socket createTcpSocket() noexcept {
  const SOCKET handle = calls.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  return handle == INVALID_SOCKET ? kNoSocket : Socket{static_cast<std::uintptr_t>(handle)};
}

std::optional<std::uint32_t> parseIpv4Address(const char* text) noexcept {
  const unsigned long address = calls.inetAddr(text);
  if (address == INADDR_NONE && std::strcmp(text, "255.255.255.255") != 0) return std::nullopt;
  return static_cast<std::uint32_t>(address);
}

bool bindToAnyLocalAddress(Socket socket) noexcept {
  const sockaddr_in local = ipv4SocketAddress(0, 0);
  return calls.bind(handleOf(socket), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

ConnectProgress startConnect(Socket socket, std::uint32_t address, std::uint16_t port) noexcept {
  const SOCKET handle = handleOf(socket);
  // Non-blocking from here on, so that the handshake goes on in the background. Should the switch
  // fail, the connect blocks as a plain socket's does.
  u_long nonBlocking = 1;
  static_cast<void>(calls.ioctlSocket(handle, FIONBIO, &nonBlocking));
  const sockaddr_in remote = ipv4SocketAddress(address, port);
  if (calls.connect(handle, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
    return ConnectProgress::connected;
  }
  return wouldBlock() ? ConnectProgress::underWay : ConnectProgress::failed;
}

ConnectProgress waitForConnect(Socket socket, Deadline until) noexcept {
  const SOCKET handle = handleOf(socket);
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(handle, &writable);
  FD_SET(handle, &failed);
  timeval wait = timeLeftUntil(until);
  const int ready = calls.select(0, nullptr, &writable, &failed, &wait);
  if (ready == 0) return ConnectProgress::underWay;
  if (ready < 0 || FD_ISSET(handle, &failed)) return ConnectProgress::failed;
  int error = 0;
  int length = sizeof error;
  if (calls.getSocketOption(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0 ||
      error != 0) {
    return ConnectProgress::failed;
  }
  sockaddr_in peer{};
  int peerLength = sizeof peer;
  const bool hasPeer = calls.getPeerName(handle, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
  return hasPeer ? ConnectProgress::connected : ConnectProgress::failed;
}

std::optional<WaitMode> prepareForExchanges(Socket socket, std::chrono::milliseconds) noexcept {
  u_long nonBlocking = 1;
  if (calls.ioctlSocket(handleOf(socket), FIONBIO, &nonBlocking) != 0) return std::nullopt;
  return WaitMode::prepared;
}

IoResult sendOnce(Socket socket, std::span<const std::uint8_t> bytes, Deadline deadline, WaitMode& mode) noexcept {
  const SOCKET handle = handleOf(socket);
  // A socket that was not prepared (that of a failed Connect, too) is switched to non-blocking
  // here, so that a send on a socket that never connected fails at once instead of waiting for
  // room that never comes. One that stays blocking sends only once there is room, so the send
  // does not wait past the deadline.
  u_long nonBlocking = 1;
  if (mode == WaitMode::polled && calls.ioctlSocket(handle, FIONBIO, &nonBlocking) != 0) {
    const IoStatus room = waitUntil(handle, Readiness::writable, deadline);
    if (room != IoStatus::ready) return {room, 0};
  }
  for (;;) {
    const int count = calls.send(handle, reinterpret_cast<const char*>(bytes.data()), clampedLength(bytes.size()), 0);
    if (count != SOCKET_ERROR) return {IoStatus::transferred, static_cast<std::size_t>(count)};
    if (!wouldBlock()) return {IoStatus::failed, 0};
    const IoStatus room = waitUntil(handle, Readiness::writable, deadline);
    if (room != IoStatus::ready) return {room, 0};
  }
}

std::size_t discardPending(Socket socket) noexcept {
  // Bounded, so that a board that floods the connection cannot hold the caller here.
  constexpr int kMostReceives = 1024;
  const SOCKET handle = handleOf(socket);
  char scratch[1024];
  std::size_t discarded = 0;
  for (int receive = 0; receive < kMostReceives; ++receive) {
    // Only as many bytes as are waiting, so that a socket left blocking cannot wait here either.
    u_long waiting = 0;
    if (calls.ioctlSocket(handle, FIONREAD, &waiting) != 0 || waiting == 0) break;
    const int take = waiting < sizeof scratch ? static_cast<int>(waiting) : static_cast<int>(sizeof scratch);
    const int count = calls.receive(handle, scratch, take, 0);
    if (count <= 0) break;
    discarded += static_cast<std::size_t>(count);
  }
  return discarded;
}

IoResult receiveFirst(Socket socket, std::span<std::uint8_t> buffer, Deadline deadline, WaitMode) noexcept {
  PostedReceive* const record = takeRecord();
  if (record == nullptr) return receiveWhenReadable(socket, buffer, deadline);
  const SOCKET handle = handleOf(socket);
  IoResult result{};
  const Posting outcome = post(handle, *record, buffer, result);
  if (outcome == Posting::underWay) {
    bool cancelled = false;
    for (;;) {
      const DWORD waited = calls.waitForObject(record->event, millisecondsUntil(deadline));
      if (waited == WAIT_OBJECT_0) break;
      // A timed wait can end up to a clock tick early: the rest of the time is waited out.
      if (waited == WAIT_TIMEOUT && Clock::now() < deadline) continue;
      cancelPosted(handle, *record);
      cancelled = true;
      break;
    }
    // A receive that completed as it was cancelled keeps its bytes.
    result = resultOfPosted(handle, *record, true, cancelled);
  }
  giveBack(record);
  if (outcome == Posting::refused) return receiveWhenReadable(socket, buffer, deadline);
  return result;
}

IoResult receiveMore(Socket socket, std::span<std::uint8_t> buffer, Deadline deadline) noexcept {
  return receiveWhenReadable(socket, buffer, deadline);
}

void shutDown(Socket socket) noexcept {
  const SOCKET handle = handleOf(socket);
  shutDownSockets.mark(handle);
  static_cast<void>(calls.shutdown(handle, SD_BOTH));
  // Ends a receive that a call has posted on the socket, from whichever thread.
  static_cast<void>(calls.cancelIo(reinterpret_cast<HANDLE>(handle), nullptr));
}

bool closeSocket(Socket socket) noexcept {
  // Forgotten before the handle is freed, so that a new socket given the same handle is not taken for this one.
  shutDownSockets.forget(handleOf(socket));
  return calls.closeSocket(handleOf(socket)) == 0;
}

void sleepFor(std::chrono::milliseconds duration) noexcept {
  const auto milliseconds = duration.count();
  ::Sleep(milliseconds <= 0 ? 0 : static_cast<DWORD>(milliseconds));
}

}  // namespace bravik::platform
