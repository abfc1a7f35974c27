#include "registers/register_access.h"

#include "Bravik.h"
#include "link/byte_order.h"
#include "link/frame_buffers.h"
#include "link/frame_exchange.h"
#include "link/library_lock.h"
#include "link/result_flag.h"
#include "registers/register_frame.h"

namespace bravik::registers {
namespace {

void buildRegisterFrame(bool isWrite, std::uint16_t bank, std::uint16_t reg) noexcept {
  link::RequestFrame& frame = link::requestFrame();
  frame[link::kCommandOffset] = kRegisterCommand;
  link::storeWordLittleEndian(frame, kAddressWordOffset, addressWord(isWrite, bank, reg));
}

}  // namespace

RegisterRead readRegister(std::uint16_t connIndex, std::uint16_t bank, std::uint16_t reg) noexcept {
  buildRegisterFrame(false, bank, reg);
  const bool succeeded = link::ExchangeRequestFrame(connIndex, kReadReplyBytes);
  return {succeeded, link::loadWordLittleEndian(link::responseArea(), kReplyWordOffset)};
}

bool writeRegister(std::uint16_t connIndex, std::uint16_t bank, std::uint16_t reg, std::uint16_t word) noexcept {
  buildRegisterFrame(true, bank, reg);
  link::storeWordLittleEndian(link::requestFrame(), kDataWordOffset, word);
  return link::ExchangeRequestFrame(connIndex, kWriteReplyBytes);
}

}  // namespace bravik::registers

extern "C" BRAVIK_API uint8_t AccessBoardRegister(uint16_t connIndex, uint16_t isWrite, uint16_t bank, uint16_t reg,
                                                  uint16_t* data) {
  using namespace bravik;
  if (data == nullptr) return link::kFailure;
  const link::LibraryLock lock;
  if (isWrite != 0) return link::resultFlag(registers::writeRegister(connIndex, bank, reg, *data));
  const registers::RegisterRead read = registers::readRegister(connIndex, bank, reg);
  *data = read.word;
  return link::resultFlag(read.succeeded);
}
