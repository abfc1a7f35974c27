// One connected board: connects a library slot on construction, disconnects it on destruction,
// reconnects it on request, and turns a failed result flag into a BoardError that names the operation and the board.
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

  // Closes the slot and connects it again, so that a reply that comes late for a failed call
  // cannot pass for the reply to the next one (replies carry no sequence number). Throws
  // BoardError when the board cannot be reached; the slot is empty then.
  void reconnect();

 private:
  void connect();

  std::string board_;
  std::string ipText_;
  std::uint16_t port_;
  std::uint16_t slot_;
};

}  // namespace bravik::cli
