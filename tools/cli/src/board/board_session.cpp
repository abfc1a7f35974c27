#include "board/board_session.h"

#include "Bravik.h"
#include "board/board_error.h"

namespace bravik::cli {
namespace {

constexpr std::uint8_t kSuccess = 1;

}  // namespace

BoardSession::BoardSession(std::string boardText, const std::string& ipText, std::uint16_t port, std::uint16_t slot)
    : board_(std::move(boardText)), ipText_(ipText), port_(port), slot_(slot) {
  connect();
}

void BoardSession::connect() {
  if (Connect(slot_, ipText_.c_str(), port_) != kSuccess) {
    // A failed connection still leaves its socket in the slot.
    Disconnect(slot_);
    throw BoardError("cannot connect to board " + board_ + " (slot " + std::to_string(slot_) + ")");
  }
}

void BoardSession::reconnect() {
  Disconnect(slot_);
  connect();
}

BoardSession::~BoardSession() { Disconnect(slot_); }

std::string BoardSession::failureText(std::string_view operation) const {
  return std::string(operation) + " failed on board " + board_ + " (slot " + std::to_string(slot_) + ")";
}

void BoardSession::require(std::uint8_t resultFlag, std::string_view operation) const {
  if (resultFlag != kSuccess) throw BoardError(failureText(operation));
}

}  // namespace bravik::cli
