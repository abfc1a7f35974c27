// A library slot connected to one board: connected on construction, disconnected on
// destruction, connected again on request. A failed result flag becomes a BoardError that names
// the operation and the board.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "terminal/wait_notice.h"

namespace bravik::cli {

// A board operation that failed; main prints its text on one line and exits 1.
class BoardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ConnectedSlot {
 public:
  // Throws BoardError when the connection is not established (the slot is left empty).
  ConnectedSlot(std::string boardText, const std::string& ipText, std::uint16_t port, std::uint16_t number);
  ~ConnectedSlot();
  ConnectedSlot(const ConnectedSlot&) = delete;
  ConnectedSlot& operator=(const ConnectedSlot&) = delete;

  // The slot number that the library's calls take.
  [[nodiscard]] std::uint16_t number() const { return number_; }
  [[nodiscard]] const std::string& board() const { return board_; }

  // Shows on standard error, when it is a terminal, the calls on this slot that wait long.
  [[nodiscard]] WaitNotice& waitNotice() const { return waitNotice_; }

  // Throws BoardError "OPERATION failed on board HOST:PORT (slot N)" unless `resultFlag` is 1.
  void require(std::uint8_t resultFlag, std::string_view operation) const;

  [[nodiscard]] std::string failureText(std::string_view operation) const;

  // Closes the slot and connects it again, so that a reply that comes late for a failed call
  // cannot pass for the reply to the next one (replies carry no sequence number). Throws
  // BoardError when the board cannot be reached; the slot is empty then.
  void reconnect();

 private:
  void connect();

  mutable WaitNotice waitNotice_;  // declared first: it shows the first connection too
  std::string board_;
  std::string ipText_;
  std::uint16_t port_;
  std::uint16_t number_;
};

}  // namespace bravik::cli
