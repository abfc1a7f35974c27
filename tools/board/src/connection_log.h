// The frame log lines of one connection, each led by the connection and request number.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "bravik_board/simulator.h"

namespace bravik::board {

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
