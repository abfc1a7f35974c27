// BSD sockets on Linux and other POSIX systems.
//
// The first send and the first receive of an exchange are blocking calls bounded by SO_SNDTIMEO
// and SO_RCVTIMEO, set once per connection: the common exchange then costs no system call beyond
// its drain, send and receive, and no clock read beyond the one that sets its deadline, and a
// recv() that timed out leaves a POSIX socket fully usable. The kernel rounds such a time-out to
// its timer wheel (a tick early, or up to an eighth late), so the socket's time-out is a third of
// the reply wait: a blocking send and a blocking receive, each rounded up, still end inside it.
// When one of them ends short (a time-out, a signal, a partial send), the rest of the wait is spent
// in poll(), which keeps the deadline to the millisecond; a signal never restarts a blocking call,
// which would start its time-out anew. The same poll() serves the further pieces of a reply, and
// waits too short for the timer wheel. Nothing here uses select(): descriptors of 1024 and above
// are normal with 1024 slots.
#include "platform/socket_platform.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <ctime>
#include <unistd.h>

namespace bravik::platform {
namespace {

int descriptorOf(Socket socket) noexcept { return static_cast<int>(static_cast<std::uintptr_t>(socket)); }

Socket socketOf(int descriptor) noexcept {
  return descriptor < 0 ? kNoSocket : Socket{static_cast<std::uintptr_t>(descriptor)};
}

sockaddr_in ipv4SocketAddress(std::uint32_t address, std::uint16_t port) noexcept {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(port);
  socketAddress.sin_addr.s_addr = address;
  return socketAddress;
}

// Milliseconds left until the deadline, rounded up so that a wait never ends early.
int millisecondsUntil(Deadline deadline) noexcept {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}

// Waits until the descriptor shows `events` or the deadline passes; resumes after signals.
IoStatus waitFor(int descriptor, short events, Deadline deadline) noexcept {
  for (;;) {
    pollfd entry{descriptor, events, 0};
    const int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
    if (ready > 0) return IoStatus::ready;
    if (ready == 0) return IoStatus::timedOut;
    if (errno != EINTR) return IoStatus::failed;
  }
}

IoResult resultOfReceive(ssize_t count) noexcept {
  if (count > 0) return {IoStatus::transferred, static_cast<std::size_t>(count)};
  if (count == 0) return {IoStatus::closed, 0};
  if (errno == EAGAIN || errno == EWOULDBLOCK) return {IoStatus::timedOut, 0};
  return {IoStatus::failed, 0};
}

// Below this, a reply wait is kept by poll() alone: the timer wheel's ticks would be too coarse.
constexpr std::chrono::milliseconds kShortestSocketTimeout{100};

// The socket's own time-out for a reply wait: two blocking calls, each rounded up, fit in the wait.
constexpr std::chrono::milliseconds socketTimeoutFor(std::chrono::milliseconds replyWait) noexcept {
  return replyWait / 3;
}

// How long a blocking call bounded by `timeout` can last: the time-out and the kernel's rounding.
constexpr std::chrono::milliseconds longestWaitOf(std::chrono::milliseconds timeout) noexcept {
  return timeout + timeout / 8 + std::chrono::milliseconds{10};
}

// Whether a reply wait leaves room for a blocking send and a blocking receive, each bounded by the
// socket's time-out: only then are its sockets prepared for blocking calls.
constexpr bool blockingCallsFit(std::chrono::milliseconds replyWait) noexcept {
  const std::chrono::milliseconds timeout = socketTimeoutFor(replyWait);
  return timeout >= kShortestSocketTimeout && 2 * longestWaitOf(timeout) <= replyWait;
}
static_assert(blockingCallsFit(std::chrono::milliseconds{3000}));

timeval timevalOf(std::chrono::milliseconds duration) noexcept {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(duration - seconds);
  return timeval{static_cast<time_t>(seconds.count()), static_cast<suseconds_t>(micros.count())};
}

}  // namespace

Deadline now() noexcept {
  // The steady clock's own source, read directly: its wrapper in the C++ library costs as much again.
  timespec time{};
  static_cast<void>(::clock_gettime(CLOCK_MONOTONIC, &time));
  return Deadline{std::chrono::seconds{time.tv_sec} + std::chrono::nanoseconds{time.tv_nsec}};
}

void startSockets() noexcept {}

Socket createTcpSocket() noexcept {
  // Non-blocking until prepareForExchanges(), so that a connection attempt can be ended from outside.
  return socketOf(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
}

std::optional<std::uint32_t> parseIpv4Address(const char* text) noexcept {
  const in_addr_t address = ::inet_addr(text);
  if (address == INADDR_NONE && std::strcmp(text, "255.255.255.255") != 0) return std::nullopt;
  return address;
}

bool bindToAnyLocalAddress(Socket socket) noexcept {
  const sockaddr_in local = ipv4SocketAddress(0, 0);
  return ::bind(descriptorOf(socket), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

ConnectProgress startConnect(Socket socket, std::uint32_t address, std::uint16_t port) noexcept {
  const sockaddr_in remote = ipv4SocketAddress(address, port);
  if (::connect(descriptorOf(socket), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
    return ConnectProgress::connected;
  }
  // The socket is non-blocking until prepared, so the handshake goes on in the background; an
  // interrupted connect goes on in the background too.
  return errno == EINPROGRESS || errno == EINTR ? ConnectProgress::underWay : ConnectProgress::failed;
}

ConnectProgress waitForConnect(Socket socket, Deadline until) noexcept {
  const int descriptor = descriptorOf(socket);
  const IoStatus ready = waitFor(descriptor, POLLOUT, until);
  if (ready == IoStatus::timedOut) return ConnectProgress::underWay;
  if (ready != IoStatus::ready) return ConnectProgress::failed;
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    return ConnectProgress::failed;
  }
  // An attempt ended by shutDown() can report no error: only a socket with a peer is connected.
  sockaddr_in peer{};
  socklen_t peerLength = sizeof peer;
  const bool hasPeer = ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
  return hasPeer ? ConnectProgress::connected : ConnectProgress::failed;
}

std::optional<WaitMode> prepareForExchanges(Socket socket, std::chrono::milliseconds replyWait) noexcept {
  // Waits too short for the timer wheel are kept by poll(), which serves a non-blocking socket.
  if (!blockingCallsFit(replyWait)) return WaitMode::polled;
  const int descriptor = descriptorOf(socket);
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
  const timeval bound = timevalOf(socketTimeoutFor(replyWait));
  const bool set = ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound) == 0 &&
                   ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound) == 0;
  if (!set) return std::nullopt;
  return WaitMode::prepared;
}

namespace {

// Apart from discardPending(), so that its scratch buffer costs the common call nothing.
[[gnu::noinline]] std::size_t discardWaitingBytes(int descriptor) noexcept {
  // Bounded, so that a board that floods the connection cannot hold the caller here.
  constexpr int kMostReceives = 1024;
  std::uint8_t scratch[1024];
  std::size_t discarded = 0;
  for (int receive = 0; receive < kMostReceives; ++receive) {
    const ssize_t count = ::recv(descriptor, scratch, sizeof scratch, MSG_DONTWAIT);
    if (count > 0) {
      discarded += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    break;
  }
  return discarded;
}

}  // namespace

std::size_t discardPending(Socket socket) noexcept {
  // One non-blocking receive of a byte finds the socket empty nearly always: of the ways to ask,
  // the one the kernel answers fastest. Whatever waits beyond it is read apart.
  const int descriptor = descriptorOf(socket);
  std::uint8_t first = 0;
  const ssize_t count = ::recv(descriptor, &first, 1, MSG_DONTWAIT);
  if (count > 0) return 1 + discardWaitingBytes(descriptor);
  if (count < 0 && errno == EINTR) return discardWaitingBytes(descriptor);
  return 0;
}

IoResult sendOnce(Socket socket, std::span<const std::uint8_t> bytes, Deadline deadline, WaitMode& mode) noexcept {
  // Prepared: one blocking send, bounded by SO_SNDTIMEO. Once that ends short (a signal, a
  // time-out, part of the bytes), poll() waits for room until the deadline, and the exchange's
  // waits are polled from then on.
  const int descriptor = descriptorOf(socket);
  for (;;) {
    const bool blocking = mode == WaitMode::prepared;
    const ssize_t count =
        ::send(descriptor, bytes.data(), bytes.size(), blocking ? MSG_NOSIGNAL : MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count >= 0) {
      if (static_cast<std::size_t>(count) < bytes.size()) mode = WaitMode::polled;
      return {IoStatus::transferred, static_cast<std::size_t>(count)};
    }
    mode = WaitMode::polled;
    if (errno == EINTR) {
      if (Clock::now() >= deadline) return {IoStatus::timedOut, 0};
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) return {IoStatus::failed, 0};
    const IoStatus room = waitFor(descriptor, POLLOUT, deadline);
    if (room != IoStatus::ready) return {room, 0};
  }
}

IoResult receiveFirst(Socket socket, std::span<std::uint8_t> buffer, Deadline deadline, WaitMode mode) noexcept {
  if (mode != WaitMode::prepared) return receiveMore(socket, buffer, deadline);
  const ssize_t count = ::recv(descriptorOf(socket), buffer.data(), buffer.size(), 0);
  if (count > 0) return {IoStatus::transferred, static_cast<std::size_t>(count)};
  // After a signal, or when the socket's time-out ends short of the deadline, poll() waits out
  // the rest precisely.
  if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
    return receiveMore(socket, buffer, deadline);
  }
  return resultOfReceive(count);
}

IoResult receiveMore(Socket socket, std::span<std::uint8_t> buffer, Deadline deadline) noexcept {
  const int descriptor = descriptorOf(socket);
  for (;;) {
    const IoStatus ready = waitFor(descriptor, POLLIN, deadline);
    if (ready != IoStatus::ready) return {ready, 0};
    const ssize_t count = ::recv(descriptor, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return resultOfReceive(count);
  }
}

void shutDown(Socket socket) noexcept { static_cast<void>(::shutdown(descriptorOf(socket), SHUT_RDWR)); }

bool closeSocket(Socket socket) noexcept {
  // A close interrupted by a signal has still released the descriptor on Linux: do not retry.
  return ::close(descriptorOf(socket)) == 0;
}

void sleepFor(std::chrono::milliseconds duration) noexcept {
  if (duration <= std::chrono::milliseconds::zero()) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(duration - seconds);
  timespec left{static_cast<time_t>(seconds.count()), static_cast<long>(nanos.count())};
  // A signal cuts the pause short; sleep on for what is left.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// std::atomic's own wait: a futex on Linux, which compares the word in the kernel.
void waitWhileEqual(const std::atomic<std::uint32_t>& word, std::uint32_t value) noexcept {
  word.wait(value, std::memory_order_relaxed);
}

void wakeOne(std::atomic<std::uint32_t>& word) noexcept { word.notify_one(); }

}  // namespace bravik::platform
