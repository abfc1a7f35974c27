// The frame log: readable descriptions of requests and replies, and the lines of one connection,
// each led by the connection and request number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <asio.hpp>

#include "bravik_board/simulator.h"
#include "wire/request.h"

namespace bravik::board {

// For example "register read bank 0 reg 39" or "i2c read device 0xA0 prefix 0x00 count 16 ...".
[[nodiscard]] std::string describeRequest(const Request& request);

// For example "127.0.0.1:5025".
[[nodiscard]] std::string describeEndpoint(const asio::ip::tcp::endpoint& endpoint);

// For example "2 bytes 00 FF"; long runs show their first bytes only.
[[nodiscard]] std::string describeBytes(std::span<const std::uint8_t> bytes);

// For example "3 bytes F0 1C 0D (word 0x0D1C)"; long replies show their first bytes only.
[[nodiscard]] std::string describeReply(const Request& request, std::span<const std::uint8_t> reply);

// The lines of one connection.
class ConnectionLog {
 public:
  ConnectionLog(const SimulatorOptions& options, std::size_t connectionId)
      : log_(options.frameLog), prefix_("conn " + std::to_string(connectionId)) {}

  [[nodiscard]] bool enabled() const { return static_cast<bool>(log_); }

  void line(std::string_view text) const {
    if (enabled()) log_(prefix_ + ' ' + std::string(text));
  }
  void request(std::size_t number, std::string_view text) const { numbered(number, " <- ", text); }
  void reply(std::size_t number, std::string_view text) const { numbered(number, " -> ", text); }

 private:
  void numbered(std::size_t number, std::string_view arrow, std::string_view text) const {
    if (enabled()) log_(prefix_ + " #" + std::to_string(number) + std::string(arrow) + std::string(text));
  }

  const std::function<void(std::string_view)>& log_;
  std::string prefix_;
};

}  // namespace bravik::board
