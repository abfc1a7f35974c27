// The one interface between the library and the operating system's sockets.
// Exactly one implementation file is built: socket_platform_posix.cpp or
// socket_platform_windows.cpp, by operating system, or, in the fuzzers' builds only, the
// in-memory sockets of fuzz/memory_sockets. Nothing else in the library knows which one it is.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace bravik::platform {

// A socket handle, wide enough for a POSIX descriptor and for a Winsock SOCKET.
enum class Socket : std::uintptr_t {};

// Marks "no socket". Zero is a valid descriptor on POSIX, so zero cannot be the mark.
inline constexpr Socket kNoSocket{~std::uintptr_t{0}};

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

enum class IoStatus : std::uint8_t {
  transferred,  // one or more bytes moved
  ready,        // a wait inside this layer found the socket ready; no transfer returns it
  closed,       // the peer closed the connection (a receive of zero bytes)
  timedOut,     // nothing arrived before the deadline
  failed,       // the operating system reported an error
};

struct IoResult {
  IoStatus status;
  std::size_t bytes;  // bytes moved, when status is transferred
};

// How an exchange's waits are kept to their deadline.
enum class WaitMode : std::uint8_t {
  prepared,  // the socket's own set-up, made by prepareForExchanges(), bounds one send and one
             // receive of an exchange cheaply; both fit in the reply wait it was prepared for
  polled,    // every transfer waits for readiness first, within the deadline: a socket that was not
             // prepared, one whose reply wait is too short for the system's own bounds, or an
             // exchange whose send ended short of the prepared bound
};

// The clock that every deadline is read from. Time goes by only through this layer: its waits
// and its pauses.
[[nodiscard]] Deadline now() noexcept;

// Starts the sockets layer (a no-op where it needs no start). Never undone.
void startSockets() noexcept;

// Creates a blocking IPv4 TCP stream socket; kNoSocket on failure.
[[nodiscard]] Socket createTcpSocket() noexcept;

// Converts dotted IPv4 text to an address in network byte order.
// The all-ones address is returned only for text that spells it.
[[nodiscard]] std::optional<std::uint32_t> parseIpv4Address(const char* text) noexcept;

// Binds to port 0 and address 0, so that the system picks the local interface and port.
[[nodiscard]] bool bindToAnyLocalAddress(Socket socket) noexcept;

// A connection attempt is started, then waited for in slices, so that the caller can look
// between them whether the attempt is still wanted.
enum class ConnectProgress : std::uint8_t { connected, underWay, failed };

// Starts connecting to an IPv4 address (network byte order) and port (host byte order), without
// waiting for the handshake.
[[nodiscard]] ConnectProgress startConnect(Socket socket, std::uint32_t address, std::uint16_t port) noexcept;

// Waits, at most until `until`, for an attempt under way to establish the connection or to fail.
[[nodiscard]] ConnectProgress waitForConnect(Socket socket, Deadline until) noexcept;

// Prepares a connected socket for exchanges whose every deadline is `replyWait` from the
// exchange's start. Where the system can bound a blocking call without leaving the socket in
// doubt, this sets that bound once here, so that each exchange saves system calls and clock
// reads. Returns how the socket's exchanges begin their waits from now on, or nothing when the
// preparation failed: the socket is then to be used with WaitMode::polled, which needs no
// preparation.
[[nodiscard]] std::optional<WaitMode> prepareForExchanges(Socket socket, std::chrono::milliseconds replyWait) noexcept;

// Throws away every byte already waiting on the socket, without waiting for more; returns how
// many it threw away.
[[nodiscard]] std::size_t discardPending(Socket socket) noexcept;

// One send of `bytes`, waiting at most until `deadline` for room to send, whatever signals come
// meanwhile; never raises SIGPIPE. A short count is reported as transferred. `mode` is the
// exchange's: a send that ends short of one whole blocking call (a signal, a time-out, part of
// the bytes) turns it to polled, which the exchange's further sends and its first receive use.
[[nodiscard]] IoResult sendOnce(Socket socket, std::span<const std::uint8_t> bytes, Deadline deadline,
                                WaitMode& mode) noexcept;

// The first receive of a reply, right after its request went out: waits for bytes, at most
// until `deadline`, a whole reply wait from the exchange's start when `mode` is prepared.
// Interrupted waits are resumed, never past the deadline.
[[nodiscard]] IoResult receiveFirst(Socket socket, std::span<std::uint8_t> buffer, Deadline deadline,
                                    WaitMode mode) noexcept;

// A further receive of a reply that arrives in pieces: waits at most until `deadline`.
[[nodiscard]] IoResult receiveMore(Socket socket, std::span<std::uint8_t> buffer, Deadline deadline) noexcept;

// Shuts the connection down both ways without closing the socket: a call waiting on it, in
// another thread, returns at once. The descriptor stays the caller's to close.
void shutDown(Socket socket) noexcept;

// Closes the socket; true when the system reports it closed.
[[nodiscard]] bool closeSocket(Socket socket) noexcept;

// Pauses the calling thread.
void sleepFor(std::chrono::milliseconds duration) noexcept;

// The system's wait on a word of memory, for the library's locks: sleeps while `word` holds
// `value`, and may return without a wake-up. A wakeOne() that follows a change of the word is
// never lost: the word is compared again inside the system's wait. wakeOne() wakes at least one
// thread that sleeps on the word, if any.
void waitWhileEqual(const std::atomic<std::uint32_t>& word, std::uint32_t value) noexcept;
void wakeOne(std::atomic<std::uint32_t>& word) noexcept;

}  // namespace bravik::platform
