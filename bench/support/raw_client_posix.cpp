#include "support/raw_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace bravik::bench {
namespace {

constexpr std::size_t kDiscardSize = 1024;

[[noreturn]] void throwSystemError(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

int descriptorOf(std::intptr_t socket) noexcept { return static_cast<int>(socket); }

}  // namespace

RawClient::RawClient(std::uint16_t port) : descriptor_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)) {
  if (descriptor_ < 0) throwSystemError("socket");
  sockaddr_in board{};
  board.sin_family = AF_INET;
  board.sin_port = htons(port);
  board.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(descriptorOf(descriptor_), reinterpret_cast<const sockaddr*>(&board), sizeof board) != 0) {
    const int error = errno;
    ::close(descriptorOf(descriptor_));
    throw std::system_error(error, std::generic_category(), "connect");
  }
}

RawClient::~RawClient() {
  if (descriptor_ != kNoSocket) ::close(descriptorOf(descriptor_));
}

RawClient::RawClient(RawClient&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = kNoSocket; }

void RawClient::discardPending() noexcept {
  std::array<std::uint8_t, kDiscardSize> scratch;
  while (::recv(descriptorOf(descriptor_), scratch.data(), scratch.size(), MSG_DONTWAIT) > 0) {
  }
}

bool RawClient::send(const RequestBytes& request) noexcept {
  // One send of the whole frame: loopback takes 256 bytes at once.
  return ::send(descriptorOf(descriptor_), request.data(), request.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(request.size());
}

bool RawClient::receive(std::size_t replySize) noexcept {
  if (replySize > reply_.size()) return false;
  std::size_t received = 0;
  while (received < replySize) {
    const ssize_t count = ::recv(descriptorOf(descriptor_), reply_.data() + received, replySize - received, 0);
    if (count <= 0) return false;
    received += static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace bravik::bench
