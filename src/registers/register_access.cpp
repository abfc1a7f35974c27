#include "registers/register_access.h"

#include "Bravik.h"
#include "link/exchange.h"
#include "registers/register_frame.h"

namespace bravik::registers {
namespace {

void writeAddressFields(link::RequestFrame& frame, bool isWrite, std::uint16_t bank, std::uint16_t reg) noexcept {
  frame[link::kCommandOffset] = kRegisterCommand;
  link::storeWordLittleEndian(frame, kAddressWordOffset, addressWord(isWrite, bank, reg));
}

}  // namespace

RegisterRead readRegister(const link::SlotCall& call, std::uint16_t bank, std::uint16_t reg) noexcept {
  link::ResponseArea reply;
  const bool succeeded = link::exchangeRequest(
      call, [&](link::RequestFrame& frame) { writeAddressFields(frame, false, bank, reg); }, reply, kReadReplyBytes);
  return {succeeded, link::loadWordLittleEndian(reply, kReplyWordOffset)};
}

bool writeRegister(const link::SlotCall& call, std::uint16_t bank, std::uint16_t reg, std::uint16_t word) noexcept {
  link::ResponseArea reply;
  return link::exchangeRequest(
      call,
      [&](link::RequestFrame& frame) {
        writeAddressFields(frame, true, bank, reg);
        link::storeWordLittleEndian(frame, kDataWordOffset, word);
      },
      reply, kWriteReplyBytes);
}

}  // namespace bravik::registers

extern "C" BRAVIK_API uint8_t AccessBoardRegister(uint16_t connIndex, uint16_t isWrite, uint16_t bank, uint16_t reg,
                                                  uint16_t* data) {
  using namespace bravik;
  if (data == nullptr) return link::kFailure;
  const link::SlotCall call(connIndex);
  if (isWrite != 0) return link::resultFlag(registers::writeRegister(call, bank, reg, *data));
  const registers::RegisterRead read = registers::readRegister(call, bank, reg);
  *data = read.word;
  return link::resultFlag(read.succeeded);
}
