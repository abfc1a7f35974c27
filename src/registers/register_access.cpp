#include "registers/register_access.h"

#include "Bravik.h"
#include "link/exchange.h"
#include "link/result_flag.h"

namespace bravik::registers {
namespace {

// The register frame: request byte 0 = 0xF0, and its reply.
constexpr std::uint8_t kRegisterCommand = 0xF0;

// Request: the address word in bytes 4-5, a write's data word in bytes 6-7, both little-endian.
constexpr std::size_t kAddressWordOffset = 4;
constexpr std::size_t kDataWordOffset = 6;

// Address word: bit 15 = write, bits 11-14 = bank, bits 0-10 = register number.
constexpr std::uint16_t kWriteBit = 0x8000;
constexpr unsigned kBankShift = 11;
constexpr std::uint16_t kBankMask = 0x000F;
constexpr std::uint16_t kAddressFieldsMask = 0x7FFF;

// Reply: a read's register word in bytes 1-2, little-endian.
constexpr std::size_t kReplyWordOffset = 1;

// Reply bytes that an access needs before it decodes: the word of a read, the arrival of a write.
// Until its board shows otherwise, a connection expects every register reply to be as long as a
// read's, so that even a write waits for the whole of its reply.
constexpr std::size_t kReadReplyBytes = kReplyWordOffset + 2;
constexpr std::size_t kWriteReplyBytes = 1;
constexpr link::ReplyShape kReadReply{link::ReplyKind::registerRead, kReadReplyBytes, kReadReplyBytes};
constexpr link::ReplyShape kWriteReply{link::ReplyKind::registerWrite, kWriteReplyBytes, kReadReplyBytes};

[[nodiscard]] constexpr std::uint16_t addressWord(bool isWrite, std::uint16_t bank, std::uint16_t reg) noexcept {
  const auto fields = static_cast<std::uint16_t>(((bank & kBankMask) << kBankShift | reg) & kAddressFieldsMask);
  return isWrite ? static_cast<std::uint16_t>(fields | kWriteBit) : fields;
}

void writeAddressFields(link::RequestFrame& frame, bool isWrite, std::uint16_t bank, std::uint16_t reg) noexcept {
  frame[link::kCommandOffset] = kRegisterCommand;
  link::storeWordLittleEndian(frame, kAddressWordOffset, addressWord(isWrite, bank, reg));
}

}  // namespace

// Both accesses are flattened: where the library is optimised across files, the exchange and the
// socket calls beneath it are compiled into each access, which then pays for no calls between
// the layers. Every register-based call comes this way.
[[gnu::flatten]] RegisterRead readRegister(const link::SlotCall& call, std::uint16_t bank, std::uint16_t reg) noexcept {
  link::ResponseArea reply;
  const bool succeeded = link::exchangeRequest(
      call, [&](link::RequestFrame& frame) { writeAddressFields(frame, false, bank, reg); }, reply, kReadReply);
  return {succeeded, link::loadWordLittleEndian(reply, kReplyWordOffset)};
}

[[gnu::flatten]] bool writeRegister(const link::SlotCall& call, std::uint16_t bank, std::uint16_t reg,
                                    std::uint16_t word) noexcept {
  link::ResponseArea reply;
  return link::exchangeRequest(
      call,
      [&](link::RequestFrame& frame) {
        writeAddressFields(frame, true, bank, reg);
        link::storeWordLittleEndian(frame, kDataWordOffset, word);
      },
      reply, kWriteReply);
}

}  // namespace bravik::registers

// Flattened as well: the export that is a bare register access makes no call within the library.
extern "C" [[gnu::flatten]] BRAVIK_API uint8_t AccessBoardRegister(uint16_t connIndex, uint16_t isWrite, uint16_t bank,
                                                                   uint16_t reg, uint16_t* data) {
  using namespace bravik;
  if (data == nullptr) return link::kFailure;
  const link::SlotCall call(connIndex);
  if (isWrite != 0) return link::resultFlag(registers::writeRegister(call, bank, reg, *data));
  const registers::RegisterRead read = registers::readRegister(call, bank, reg);
  *data = read.word;
  return link::resultFlag(read.succeeded);
}
