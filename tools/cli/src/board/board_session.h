// One connected board: connects a library slot on construction, disconnects it on destruction,
// and turns a failed result flag into a BoardError that names the operation and the board.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bravik::cli {

class BoardSession {
 public:
  // Throws BoardError when the connection is not established (the slot is left empty).
  BoardSession(std::string boardText, const std::string& ipText, std::uint16_t port, std::uint16_t slot);
  ~BoardSession();
  BoardSession(const BoardSession&) = delete;
  BoardSession& operator=(const BoardSession&) = delete;

  [[nodiscard]] std::uint16_t slot() const { return slot_; }
  [[nodiscard]] const std::string& board() const { return board_; }

  // Throws BoardError "OPERATION failed on board HOST:PORT (slot N)" unless `resultFlag` is 1.
  void require(std::uint8_t resultFlag, std::string_view operation) const;

  [[nodiscard]] std::string failureText(std::string_view operation) const;

 private:
  std::string board_;
  std::uint16_t slot_;
};

}  // namespace bravik::cli
