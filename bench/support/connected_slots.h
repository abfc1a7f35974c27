// Library connection slots held open for a benchmark: connected to a loopback board on
// construction, disconnected on destruction.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bravik::bench {

inline constexpr const char* kLoopbackText = "127.0.0.1";

class ConnectedSlots {
 public:
  // Connects slots first to first + count - 1; throws std::runtime_error when one fails.
  ConnectedSlots(std::uint16_t first, std::size_t count, std::uint16_t port);
  ~ConnectedSlots();
  ConnectedSlots(const ConnectedSlots&) = delete;
  ConnectedSlots& operator=(const ConnectedSlots&) = delete;

 private:
  void disconnectAll() noexcept;

  std::uint16_t first_;
  std::size_t connected_ = 0;
};

}  // namespace bravik::bench
