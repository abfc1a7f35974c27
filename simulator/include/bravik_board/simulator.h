// The board simulator: a stateful model of one board behind a TCP listener, served by one event
// loop. Embedded by the command-line tool and the tests; also the standalone bravik-board program.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bravik::board {

// Faults that users switch on to test their own error handling. All off by default.
struct FaultOptions {
  std::chrono::milliseconds replyDelay{0};  // wait this long before each reply
  std::size_t replyPieces = 1;              // split each reply into this many writes (1: whole)
  std::chrono::milliseconds pieceGap{0};    // pause between the pieces of a split reply
  std::size_t silentEvery = 0;              // leave every n-th request unanswered (0: never)
  std::size_t dropAfter = 0;                // close each connection after n requests (0: never)
};

// A board for the simulator to stand in front of: dotted IPv4 text or a host name, and a port.
struct ForwardTarget {
  std::string host;
  std::uint16_t port = 0;
};

// The pluggable module on the board's I2C bus: its memory at device 0xA0 and, for an SFP, its
// diagnostics at 0xA2, with live readings that follow the module supply of bank 0.
enum class ModuleKind {
  sfp,                      // SFF-8472: A0h and A2h, internally calibrated
  sfpExternallyCalibrated,  // the same SFP whose A2h carries raw values and the constants that calibrate them
  qsfp28,                   // SFF-8636, paged
  qsfpDd,                   // CMIS 5, paged and banked
  none,                     // no module: nothing answers at 0xA0 or 0xA2
};

// Why the simulator cannot serve `image` as a module's memory (one line), or empty when it can.
// An image is laid out as a dump of the module (docs/modules.md): SFF-8472 A0h then A2h (256
// or 512 bytes); SFF-8636 lower memory then upper pages 00h-03h (256 or 640); CMIS lower memory
// then pages 00h (256), 00h-02h (512), 00h-03h (640) or 00h, 01h, 02h, 10h, 11h (768). Its
// identifier (byte 0) names the standard, its length the layout.
[[nodiscard]] std::string moduleImageProblem(std::span<const std::uint8_t> image);

// A point of the simulated module's noise tolerance: the largest peak amplitude of a sine on its
// supply, in millivolts, that it rides through at a frequency. Above the mask (straight between
// points on a logarithmic frequency axis, flat beyond the ends) it loses its links: receive loss
// of signal, transmit fault and loss of lock on every lane, and its transmit and receive powers
// fall to a few percent.
struct NoiseTolerancePoint {
  std::uint32_t frequencyHz = 0;
  std::uint32_t millivolts = 0;
};

// The default: a module that rides through the most at low frequencies and less and less toward
// 10 MHz, where its regulator no longer filters.
inline constexpr std::array<NoiseTolerancePoint, 4> kDefaultNoiseTolerance{{
    {10, 300},
    {100'000, 200},
    {1'000'000, 100},
    {10'000'000, 50},
}};

struct SimulatorOptions {
  std::string listenAddress = "127.0.0.1";
  std::uint16_t port = 0;  // 0: the system picks a free port; port() tells which
  // Called on the event loop with one line per request and per reply; empty: no log.
  std::function<void(std::string_view line)> frameLog;
  FaultOptions faults;
  // When set, the model answers nothing: each connection is relayed to this board, its frames
  // are logged and the faults act on the board's replies. Only this address is ever dialled.
  std::optional<ForwardTarget> forwardTo;
  ModuleKind module = ModuleKind::sfp;
  // When not empty, served in place of `module`, with no live readings: the module's bytes as
  // they were dumped. The simulator refuses one that moduleImageProblem finds fault with.
  std::vector<std::uint8_t> moduleImage;
  // The simulated module's noise tolerance; empty: kDefaultNoiseTolerance.
  std::vector<NoiseTolerancePoint> moduleNoiseTolerance;
};

class Simulator {
 public:
  // Throws std::invalid_argument for a module image that moduleImageProblem refuses.
  explicit Simulator(SimulatorOptions options = {});
  ~Simulator();  // stops the loop and closes every connection
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Binds and listens; throws std::system_error when the address or port cannot be had, and
  // std::runtime_error when the board of forwardTo has no address.
  void start();
  // Runs the event loop on the calling thread until stop(); start() must have been called.
  void run();
  // Runs the event loop on a thread of its own.
  void runInBackground();
  // Ends run() or the background thread; safe from any thread, and more than once.
  void stop();

  [[nodiscard]] std::uint16_t port() const;
  [[nodiscard]] std::size_t openConnections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bravik::board
