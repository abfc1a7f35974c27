// Winsock 2 on Windows.
//
// Microsoft documents a socket whose blocking send or receive timed out through SO_SNDTIMEO or
// SO_RCVTIMEO as being in an indeterminate state, so sockets here carry no time-out. Every wait of
// an exchange is an overlapped transfer instead, waited for on an event until the deadline; past
// it the transfer is cancelled with CancelIoEx and its end awaited, which leaves the socket as it
// was, so a slot whose board missed a reply goes on. shutDown() cancels the same way whatever
// transfer another thread has under way on the socket, so one mechanism both keeps the deadline
// and wakes a call at once.
//
// Each receive of a reply is an overlapped WSARecv, posted once the request is out; a reply that
// is already there completes it at once, as a blocking recv would. The drain before each request
// asks with FIONREAD how many bytes are waiting and receives only when there are some. An exchange
// thus costs a plain send and receive and one FIONREAD, where waiting with select() first and
// draining with a receive of its own cost two calls more: under Wine each is a round trip to its
// server.
//
// Connected sockets are non-blocking (overlapped transfers do not depend on it), so that a send is
// a plain send that never waits; one that finds no room posts the rest as an overlapped WSASend. A
// socket that could not be switched is tried again before each send; while it stays blocking each
// of its sends is posted, so the deadline bounds them too.
//
// The connection attempt alone waits with select(), in the slices that the caller asks for: the
// caller looks between them whether the attempt is still wanted. select() is safe here: each call
// watches one socket, far below the set's capacity.
//
// Every Winsock call goes through the table of winsock_calls.h.
#include "platform/socket_platform.h"

#include <climits>
#include <cstring>

#include "platform/winsock_calls.h"

namespace bravik::platform {
namespace {

// A posted transfer's overlapped record and the event that its end sets. Records are kept in a
// pool, each with its event made once, so that an exchange creates nothing.
struct PostedTransfer {
  WSAOVERLAPPED overlapped;
  HANDLE event;
  PostedTransfer* nextFree;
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

bool wouldBlock() noexcept { return ::WSAGetLastError() == WSAEWOULDBLOCK; }

ULONG clampedLength(std::size_t size) noexcept { return size > INT_MAX ? ULONG{INT_MAX} : static_cast<ULONG>(size); }

// One record for each exchange under way at once; the slots bound how many that can be.
constexpr std::size_t kMostPostedTransfers = 1024;
PostedTransfer postedTransfers[kMostPostedTransfers];
SRWLOCK poolLock = SRWLOCK_INIT;
PostedTransfer* freeRecords = nullptr;
std::size_t recordsHandedOut = 0;

void giveBack(PostedTransfer* record) noexcept {
  ::AcquireSRWLockExclusive(&poolLock);
  record->nextFree = freeRecords;
  freeRecords = record;
  ::ReleaseSRWLockExclusive(&poolLock);
}

// A record with its event, or nothing when the system could make no event: the transfer then
// fails, and the next one tries again.
PostedTransfer* takeRecord() noexcept {
  ::AcquireSRWLockExclusive(&poolLock);
  PostedTransfer* record = freeRecords;
  if (record != nullptr) {
    freeRecords = record->nextFree;
  } else if (recordsHandedOut < kMostPostedTransfers) {
    record = &postedTransfers[recordsHandedOut++];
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

enum class Direction : std::uint8_t { receive, send };

// What a posted transfer came to once it ended: `wait` waits for its end. A receive of zero bytes
// is the peer's close.
template <Direction direction>
IoResult resultOfPosted(SOCKET handle, PostedTransfer& record, bool wait, bool cancelledAtDeadline) noexcept {
  DWORD count = 0;
  DWORD flags = 0;
  if (!calls.overlappedResult(handle, &record.overlapped, &count, wait ? TRUE : FALSE, &flags)) {
    const bool timedOut = cancelledAtDeadline && ::WSAGetLastError() == WSA_OPERATION_ABORTED;
    return {timedOut ? IoStatus::timedOut : IoStatus::failed, 0};
  }
  if constexpr (direction == Direction::receive) {
    if (count == 0) return {IoStatus::closed, 0};
  }
  return {IoStatus::transferred, static_cast<std::size_t>(count)};
}

// Cancels a transfer under way and waits for its end, so that no byte moves through the buffer
// afterwards. The system ends a cancelled transfer at once; a cancel that it refused is asked
// again, so that the wait cannot outlast a transfer that nothing else would end.
void cancelPosted(SOCKET handle, PostedTransfer& record) noexcept {
  constexpr DWORD kCancelAgainAfterMilliseconds = 10;
  do {
    static_cast<void>(calls.cancelIo(reinterpret_cast<HANDLE>(handle), &record.overlapped));
  } while (calls.waitForObject(record.event, kCancelAgainAfterMilliseconds) != WAIT_OBJECT_0);
}

// Waits for a transfer under way to end, at most until the deadline; past it the transfer is
// cancelled. A transfer that completed as it was cancelled keeps its bytes.
template <Direction direction>
IoResult awaitPosted(SOCKET handle, PostedTransfer& record, Deadline deadline) noexcept {
  for (;;) {
    const DWORD waited = calls.waitForObject(record.event, millisecondsUntil(deadline));
    if (waited == WAIT_OBJECT_0) return resultOfPosted<direction>(handle, record, true, false);
    // A timed wait can end up to a clock tick early: the rest of the time is waited out.
    if (waited != WAIT_TIMEOUT || Clock::now() >= deadline) break;
  }
  cancelPosted(handle, record);
  return resultOfPosted<direction>(handle, record, true, true);
}

// One overlapped transfer of `piece`, waited for at most until the deadline. A transfer that the
// system can make at once completes as it is posted, as a blocking call would.
template <Direction direction>
IoResult transferPosted(SOCKET handle, WSABUF piece, Deadline deadline) noexcept {
  PostedTransfer* const record = takeRecord();
  if (record == nullptr) return {IoStatus::failed, 0};
  record->overlapped = WSAOVERLAPPED{};
  record->overlapped.hEvent = record->event;
  int posted = 0;
  if constexpr (direction == Direction::receive) {
    DWORD flags = 0;
    posted = calls.postReceive(handle, &piece, 1, nullptr, &flags, &record->overlapped, nullptr);
  } else {
    posted = calls.postSend(handle, &piece, 1, nullptr, 0, &record->overlapped, nullptr);
  }
  IoResult result{IoStatus::failed, 0};
  if (posted == 0) {
    result = resultOfPosted<direction>(handle, *record, false, false);
  } else if (::WSAGetLastError() == WSA_IO_PENDING) {
    result = awaitPosted<direction>(handle, *record, deadline);
  }
  giveBack(record);
  return result;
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
  // room that never comes. One that stays blocking posts its send, so the send does not wait
  // past the deadline.
  u_long nonBlocking = 1;
  const bool staysBlocking = mode == WaitMode::polled && calls.ioctlSocket(handle, FIONBIO, &nonBlocking) != 0;
  const auto length = static_cast<int>(clampedLength(bytes.size()));
  if (!staysBlocking) {
    const int count = calls.send(handle, reinterpret_cast<const char*>(bytes.data()), length, 0);
    if (count != SOCKET_ERROR) return {IoStatus::transferred, static_cast<std::size_t>(count)};
    if (!wouldBlock()) return {IoStatus::failed, 0};
  }
  // The system reads the bytes and never writes them, whatever the buffer's declared type.
  const WSABUF piece{static_cast<ULONG>(length), const_cast<char*>(reinterpret_cast<const char*>(bytes.data()))};
  return transferPosted<Direction::send>(handle, piece, deadline);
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

// Flattened: every step of the receive is inlined here, so that the hot path of an exchange
// makes no call within this file.
[[gnu::flatten]] IoResult receiveFirst(Socket socket, std::span<std::uint8_t> buffer, Deadline deadline,
                                       WaitMode) noexcept {
  const WSABUF piece{clampedLength(buffer.size()), reinterpret_cast<char*>(buffer.data())};
  return transferPosted<Direction::receive>(handleOf(socket), piece, deadline);
}

// Received as the first piece is, whatever the socket's wait mode.
IoResult receiveMore(Socket socket, std::span<std::uint8_t> buffer, Deadline deadline) noexcept {
  return receiveFirst(socket, buffer, deadline, WaitMode::prepared);
}

void shutDown(Socket socket) noexcept {
  const SOCKET handle = handleOf(socket);
  // Makes every transfer posted from now on end at once.
  static_cast<void>(calls.shutdown(handle, SD_BOTH));
  // Ends a transfer that a call has under way on the socket, from whichever thread.
  static_cast<void>(calls.cancelIo(reinterpret_cast<HANDLE>(handle), nullptr));
}

bool closeSocket(Socket socket) noexcept { return calls.closeSocket(handleOf(socket)) == 0; }

void sleepFor(std::chrono::milliseconds duration) noexcept {
  const auto milliseconds = duration.count();
  ::Sleep(milliseconds <= 0 ? 0 : static_cast<DWORD>(milliseconds));
}

// The wait on a word: a slim reader-writer lock and a condition variable, shared by the words
// whose addresses fall in one bucket. The waiter reads the word under the bucket's lock and
// sleeps releasing it; the waker takes the lock after the word changed, so it cannot slip between
// the waiter's read and its sleep, and wakes every sleeper of the bucket, each of which reads its
// own word again. std::atomic's wait is not used: MinGW's C++ library has no system wait of its
// own and builds one that reads the word outside its mutex and signals without it, which can
// lose a wake-up and leave a lock's waiter asleep for good.
namespace {

struct WordSleepers {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
};

constexpr std::size_t kSleeperBuckets = 16;
WordSleepers wordSleepers[kSleeperBuckets];

WordSleepers& sleepersOf(const void* word) noexcept {
  return wordSleepers[(reinterpret_cast<std::uintptr_t>(word) / alignof(std::uint32_t)) % kSleeperBuckets];
}

}  // namespace

void waitWhileEqual(const std::atomic<std::uint32_t>& word, std::uint32_t value) noexcept {
  WordSleepers& sleepers = sleepersOf(&word);
  ::AcquireSRWLockExclusive(&sleepers.lock);
  while (word.load(std::memory_order_relaxed) == value) {
    static_cast<void>(::SleepConditionVariableSRW(&sleepers.changed, &sleepers.lock, INFINITE, 0));
  }
  ::ReleaseSRWLockExclusive(&sleepers.lock);
}

void wakeOne(std::atomic<std::uint32_t>& word) noexcept {
  WordSleepers& sleepers = sleepersOf(&word);
  ::AcquireSRWLockExclusive(&sleepers.lock);
  ::ReleaseSRWLockExclusive(&sleepers.lock);
  ::WakeAllConditionVariable(&sleepers.changed);
}

}  // namespace bravik::platform
