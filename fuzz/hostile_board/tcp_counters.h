// The kernel's count of the bytes that a TCP connection has received: a byte counts from the
// moment it reached the receiving socket, whether the receiver has read it or not. This is how
// the fuzzer knows that every byte the board sent has arrived, without touching the stream.
#pragma once

#include <chrono>
#include <cstdint>

namespace bravik::fuzz {

[[nodiscard]] std::uint64_t bytesReceived(int descriptor);

// Waits (bounded) until the connection of `descriptor` has received `count` bytes in all.
[[nodiscard]] bool awaitBytesReceived(int descriptor, std::uint64_t count, std::chrono::milliseconds bound);

}  // namespace bravik::fuzz
