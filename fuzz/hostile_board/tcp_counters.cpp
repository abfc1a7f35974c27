#include "hostile_board/tcp_counters.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

namespace bravik::fuzz {

std::uint64_t bytesReceived(int descriptor) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
  return info.tcpi_bytes_received;
}

bool awaitBytesReceived(int descriptor, std::uint64_t count, std::chrono::milliseconds bound) {
  // Loopback delivers within the sender's system call almost always: the first look succeeds.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (bytesReceived(descriptor) < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace bravik::fuzz
