// Winsock 2 on Windows.
//
// Microsoft documents a socket whose blocking receive timed out through SO_RCVTIMEO as being in
// an indeterminate state, so sockets here carry no time-out: every receive first waits for the
// socket to become readable with select(), which leaves the socket as it was when the wait runs
// out. select() is safe here: each call watches one socket, far below the set's capacity.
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

// Waits until the socket is readable or the deadline passes.
IoStatus waitReadable(SOCKET handle, Deadline deadline) noexcept {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(handle, &readable);
  timeval wait = timeLeftUntil(deadline);
  const int ready = ::select(0, &readable, nullptr, nullptr, &wait);
  if (ready > 0) return IoStatus::transferred;
  if (ready == 0) return IoStatus::timedOut;
  return IoStatus::failed;
}

int clampedLength(std::size_t size) noexcept { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

IoResult receiveWhenReadable(Socket socket, std::span<std::uint8_t> buffer, Deadline deadline) noexcept {
  const SOCKET handle = handleOf(socket);
  const IoStatus ready = waitReadable(handle, deadline);
  if (ready != IoStatus::transferred) return {ready, 0};
  const int count = ::recv(handle, reinterpret_cast<char*>(buffer.data()), clampedLength(buffer.size()), 0);
  if (count > 0) return {IoStatus::transferred, static_cast<std::size_t>(count)};
  if (count == 0) return {IoStatus::closed, 0};
  return {IoStatus::failed, 0};
}

}  // namespace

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

bool connectTo(Socket socket, std::uint32_t address, std::uint16_t port) noexcept {
  const sockaddr_in remote = ipv4SocketAddress(address, port);
  return ::connect(handleOf(socket), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0;
}

bool prepareForExchanges(Socket, std::chrono::milliseconds) noexcept { return true; }

void discardPending(Socket socket) noexcept {
  // Bounded, so that a board that floods the connection cannot hold the caller here.
  constexpr int kMostReceives = 1024;
  const SOCKET handle = handleOf(socket);
  char scratch[1024];
  for (int receive = 0; receive < kMostReceives; ++receive) {
    if (waitReadable(handle, Clock::now()) != IoStatus::transferred) return;
    if (::recv(handle, scratch, sizeof scratch, 0) <= 0) return;
  }
}

IoResult sendOnce(Socket socket, std::span<const std::uint8_t> bytes) noexcept {
  const int count = ::send(handleOf(socket), reinterpret_cast<const char*>(bytes.data()),
                           clampedLength(bytes.size()), 0);
  if (count == SOCKET_ERROR) return {IoStatus::failed, 0};
  return {IoStatus::transferred, static_cast<std::size_t>(count)};
}

IoResult receiveFirst(Socket socket, std::span<std::uint8_t> buffer, Deadline deadline) noexcept {
  return receiveWhenReadable(socket, buffer, deadline);
}

IoResult receiveMore(Socket socket, std::span<std::uint8_t> buffer, Deadline deadline) noexcept {
  return receiveWhenReadable(socket, buffer, deadline);
}

bool closeSocket(Socket socket) noexcept { return ::closesocket(handleOf(socket)) == 0; }

void sleepFor(std::chrono::milliseconds duration) noexcept {
  const auto milliseconds = duration.count();
  ::Sleep(milliseconds <= 0 ? 0 : static_cast<DWORD>(milliseconds));
}

}  // namespace bravik::platform
