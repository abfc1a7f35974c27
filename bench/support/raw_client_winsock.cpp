// The raw floor of Windows builds: the same blocking exchange through Winsock.
#include "support/raw_client.h"

#include <winsock2.h>

#include <system_error>

namespace bravik::bench {
namespace {

constexpr std::size_t kDiscardSize = 1024;

SOCKET handleOf(std::intptr_t socket) noexcept { return static_cast<SOCKET>(socket); }

[[noreturn]] void throwSocketError(const char* what) {
  throw std::system_error(::WSAGetLastError(), std::system_category(), what);
}

// Winsock is started once per process and left running until the process ends.
void startWinsock() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::system_error(::WSAGetLastError(), std::system_category(), "WSAStartup");
}

int lengthOf(std::size_t size) noexcept { return static_cast<int>(size); }

}  // namespace

RawClient::RawClient(std::uint16_t port) : descriptor_(kNoSocket) {
  startWinsock();
  const SOCKET handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (handle == INVALID_SOCKET) throwSocketError("socket");
  sockaddr_in board{};
  board.sin_family = AF_INET;
  board.sin_port = ::htons(port);
  board.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  if (::connect(handle, reinterpret_cast<const sockaddr*>(&board), sizeof board) != 0) {
    const int error = ::WSAGetLastError();
    ::closesocket(handle);
    throw std::system_error(error, std::system_category(), "connect");
  }
  descriptor_ = static_cast<std::intptr_t>(handle);
}

RawClient::~RawClient() {
  if (descriptor_ != kNoSocket) ::closesocket(handleOf(descriptor_));
}

RawClient::RawClient(RawClient&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = kNoSocket; }

void RawClient::discardPending() noexcept {
  std::array<char, kDiscardSize> scratch;
  u_long waiting = 0;
  while (::ioctlsocket(handleOf(descriptor_), FIONREAD, &waiting) == 0 && waiting > 0) {
    if (::recv(handleOf(descriptor_), scratch.data(), lengthOf(scratch.size()), 0) <= 0) return;
  }
}

bool RawClient::send(const RequestBytes& request) noexcept {
  const auto* bytes = reinterpret_cast<const char*>(request.data());
  return ::send(handleOf(descriptor_), bytes, lengthOf(request.size()), 0) == lengthOf(request.size());
}

bool RawClient::receive(std::size_t replySize) noexcept {
  if (replySize > reply_.size()) return false;
  std::size_t received = 0;
  while (received < replySize) {
    auto* into = reinterpret_cast<char*>(reply_.data() + received);
    const int count = ::recv(handleOf(descriptor_), into, lengthOf(replySize - received), 0);
    if (count <= 0) return false;
    received += static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace bravik::bench
