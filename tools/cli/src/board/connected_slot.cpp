#include "board/connected_slot.h"

#include <iostream>

#include "Bravik.h"
#include "library/slot_connection.h"
#include "terminal/terminal.h"

namespace bravik::cli {
namespace {

constexpr std::uint8_t kSuccess = 1;

}  // namespace

ConnectedSlot::ConnectedSlot(std::string boardText, const std::string& ipText, std::uint16_t port, std::uint16_t number)
    : waitNotice_(std::cerr, isTerminal(StandardStream::error)),
      board_(std::move(boardText)),
      ipText_(ipText),
      port_(port),
      number_(number) {
  connect();
}

void ConnectedSlot::connect() {
  bool connected = false;
  {
    const WaitScope wait(waitNotice_, "Connect to board " + board_);
    connected = common::connectSlot(number_, ipText_.c_str(), port_);
  }
  if (!connected) {
    throw BoardError("cannot connect to board " + board_ + " (slot " + std::to_string(number_) + ")");
  }
}

void ConnectedSlot::reconnect() {
  Disconnect(number_);
  connect();
}

ConnectedSlot::~ConnectedSlot() { Disconnect(number_); }

std::string ConnectedSlot::failureText(std::string_view operation) const {
  return std::string(operation) + " failed on board " + board_ + " (slot " + std::to_string(number_) + ")";
}

void ConnectedSlot::require(std::uint8_t resultFlag, std::string_view operation) const {
  if (resultFlag != kSuccess) throw BoardError(failureText(operation));
}

}  // namespace bravik::cli
