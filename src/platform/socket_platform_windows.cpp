// Winsock 2 on Windows.
//
// Microsoft documents a socket whose blocking send or receive timed out through SO_SNDTIMEO or
// SO_RCVTIMEO as being in an indeterminate state, so sockets here carry no time-out. Instead a
// connected socket is switched to non-blocking mode once: the drain is one receive that finds
// nothing, a send that finds no room waits for it with select(), and every reply waits to become
// readable with select(), which leaves the socket as it was when the wait runs out. select() is
// safe here: each call watches one socket, far below the set's capacity. A socket that could not
// be switched stays blocking; its drain and sends then wait for readiness first, so the deadline
// bounds them too.
#include "platform/socket_platform.h"

#include <climits>
#include <cstring>
#include <winsock2.h>
#include <windows.h>

namespace bravik::platform {
namespace {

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

enum class Readiness : std::uint8_t { readable, writable };

// Waits until the socket is readable (or writable) or the deadline passes.
IoStatus waitUntil(SOCKET handle, Readiness readiness, Deadline deadline) noexcept {
  fd_set sockets;
  FD_ZERO(&sockets);
  FD_SET(handle, &sockets);
  timeval wait = timeLeftUntil(deadline);
  fd_set* readable = readiness == Readiness::readable ? &sockets : nullptr;
  fd_set* writable = readiness == Readiness::writable ? &sockets : nullptr;
  const int ready = ::select(0, readable, writable, nullptr, &wait);
  if (ready > 0) return IoStatus::transferred;
  if (ready == 0) return IoStatus::timedOut;
  return IoStatus::failed;
}

bool wouldBlock() noexcept { return ::WSAGetLastError() == WSAEWOULDBLOCK; }

int clampedLength(std::size_t size) noexcept { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

IoResult receiveWhenReadable(Socket socket, std::span<std::uint8_t> buffer, Deadline deadline) noexcept {
  const SOCKET handle = handleOf(socket);
  for (;;) {
    const IoStatus ready = waitUntil(handle, Readiness::readable, deadline);
    if (ready != IoStatus::transferred) return {ready, 0};
    const int count = ::recv(handle, reinterpret_cast<char*>(buffer.data()), clampedLength(buffer.size()), 0);
    if (count > 0) return {IoStatus::transferred, static_cast<std::size_t>(count)};
    if (count == 0) return {IoStatus::closed, 0};
    if (!wouldBlock()) return {IoStatus::failed, 0};
  }
}

}  // namespace

Deadline now() noexcept { return Clock::now(); }

void startSockets() noexcept {
  WSADATA data;
  constexpr WORD kWinsockVersion = MAKEWORD(2, 2);
  // The outcome is not needed: when the start failed, creating the socket fails.
  static_cast<void>(::WSAStartup(kWinsockVersion, &data));
}

Socket createTcpSocket() noexcept {
  const SOCKET handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  return handle == INVALID_SOCKET ? kNoSocket : Socket{static_cast<std::uintptr_t>(handle)};
}

std::optional<std::uint32_t> parseIpv4Address(const char* text) noexcept {
  const unsigned long address = ::inet_addr(text);
  if (address == INADDR_NONE && std::strcmp(text, "255.255.255.255") != 0) return std::nullopt;
  return static_cast<std::uint32_t>(address);
}

bool bindToAnyLocalAddress(Socket socket) noexcept {
  const sockaddr_in local = ipv4SocketAddress(0, 0);
  return ::bind(handleOf(socket), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

ConnectProgress startConnect(Socket socket, std::uint32_t address, std::uint16_t port) noexcept {
  const SOCKET handle = handleOf(socket);
  // Non-blocking from here on, so that the handshake goes on in the background. Should the switch
  // fail, the connect blocks as a plain socket's does.
  u_long nonBlocking = 1;
  static_cast<void>(::ioctlsocket(handle, FIONBIO, &nonBlocking));
  const sockaddr_in remote = ipv4SocketAddress(address, port);
  if (::connect(handle, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) return ConnectProgress::connected;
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
  const int ready = ::select(0, nullptr, &writable, &failed, &wait);
  if (ready == 0) return ConnectProgress::underWay;
  if (ready < 0 || FD_ISSET(handle, &failed)) return ConnectProgress::failed;
  int error = 0;
  int length = sizeof error;
  if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0 || error != 0) {
    return ConnectProgress::failed;
  }
  sockaddr_in peer{};
  int peerLength = sizeof peer;
  const bool hasPeer = ::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
  return hasPeer ? ConnectProgress::connected : ConnectProgress::failed;
}

std::optional<WaitMode> prepareForExchanges(Socket socket, std::chrono::milliseconds) noexcept {
  u_long nonBlocking = 1;
  if (::ioctlsocket(handleOf(socket), FIONBIO, &nonBlocking) != 0) return std::nullopt;
  return WaitMode::prepared;
}

void discardPending(Socket socket, WaitMode mode) noexcept {
  // Bounded, so that a board that floods the connection cannot hold the caller here.
  constexpr int kMostReceives = 1024;
  const SOCKET handle = handleOf(socket);
  char scratch[1024];
  for (int receive = 0; receive < kMostReceives; ++receive) {
    // A socket left blocking would wait in recv() for bytes that may never come: look first.
    if (mode == WaitMode::polled && waitUntil(handle, Readiness::readable, Clock::now()) != IoStatus::transferred) {
      return;
    }
    if (::recv(handle, scratch, sizeof scratch, 0) <= 0) return;
  }
}

IoResult sendOnce(Socket socket, std::span<const std::uint8_t> bytes, Deadline deadline, WaitMode mode) noexcept {
  const SOCKET handle = handleOf(socket);
  // A socket left blocking sends only once there is room, so the send does not wait past the deadline.
  if (mode == WaitMode::polled) {
    const IoStatus room = waitUntil(handle, Readiness::writable, deadline);
    if (room != IoStatus::transferred) return {room, 0};
  }
  for (;;) {
    const int count = ::send(handle, reinterpret_cast<const char*>(bytes.data()), clampedLength(bytes.size()), 0);
    if (count != SOCKET_ERROR) return {IoStatus::transferred, static_cast<std::size_t>(count)};
    if (!wouldBlock()) return {IoStatus::failed, 0};
    const IoStatus room = waitUntil(handle, Readiness::writable, deadline);
    if (room != IoStatus::transferred) return {room, 0};
  }
}

// Every receive waits for readiness first, so a socket left blocking is bounded the same way.
IoResult receiveFirst(Socket socket, std::span<std::uint8_t> buffer, Deadline deadline, WaitMode) noexcept {
  return receiveWhenReadable(socket, buffer, deadline);
}

IoResult receiveMore(Socket socket, std::span<std::uint8_t> buffer, Deadline deadline) noexcept {
  return receiveWhenReadable(socket, buffer, deadline);
}

void shutDown(Socket socket) noexcept { static_cast<void>(::shutdown(handleOf(socket), SD_BOTH)); }

bool closeSocket(Socket socket) noexcept { return ::closesocket(handleOf(socket)) == 0; }

void sleepFor(std::chrono::milliseconds duration) noexcept {
  const auto milliseconds = duration.count();
  ::Sleep(milliseconds <= 0 ? 0 : static_cast<DWORD>(milliseconds));
}

}  // namespace bravik::platform
