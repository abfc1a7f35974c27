#include "test_frames.h"

#include <algorithm>
#include <string_view>

namespace bravik::board::test {
namespace {

// The wire layout, as a client writes it.
constexpr std::uint8_t kRegisterKind = 0xF0;
constexpr std::uint8_t kI2cKind = 0xF1;
constexpr std::uint8_t kI2cSubtype = 0x07;
constexpr std::size_t kAddressWordOffset = 4;
constexpr std::size_t kDataWordOffset = 6;
constexpr std::uint16_t kWriteBit = 0x8000;
constexpr unsigned kBankShift = 11;
constexpr std::uint8_t kI2cRead = 1;
constexpr std::uint8_t kI2cWrite = 0;
constexpr std::size_t kI2cDataOffset = 9;

void putWord(Frame& frame, std::size_t offset, std::uint16_t word) {
  frame[offset] = static_cast<std::uint8_t>(word & 0xFF);
  frame[offset + 1] = static_cast<std::uint8_t>(word >> 8);
}

std::uint16_t addressWord(bool write, std::uint8_t bank, std::uint16_t reg) {
  return static_cast<std::uint16_t>((write ? kWriteBit : 0) | (bank & 0x0F) << kBankShift | (reg & 0x07FF));
}

Frame i2cFrame(std::uint8_t direction, const CallerBytes& caller, std::uint8_t count, const Frame& base) {
  Frame frame = base;
  // Bytes 0-8: kind, subtype, direction, count, header, opening, closing, count again, prefix.
  const std::array<std::uint8_t, kI2cDataOffset> header = {
      kI2cKind, kI2cSubtype, direction, count, caller.header, caller.opening, caller.closing, count, caller.prefix};
  std::ranges::copy(header, frame.begin());
  return frame;
}

}  // namespace

Frame leftovers() {
  Frame frame;
  for (std::size_t index = 0; index < frame.size(); ++index) frame[index] = static_cast<std::uint8_t>(0xA5 ^ index);
  return frame;
}

Frame registerRead(std::uint8_t bank, std::uint16_t reg, const Frame& base) {
  Frame frame = base;
  frame[0] = kRegisterKind;
  putWord(frame, kAddressWordOffset, addressWord(false, bank, reg));
  return frame;
}

Frame registerWrite(std::uint8_t bank, std::uint16_t reg, std::uint16_t word, const Frame& base) {
  Frame frame = base;
  frame[0] = kRegisterKind;
  putWord(frame, kAddressWordOffset, addressWord(true, bank, reg));
  putWord(frame, kDataWordOffset, word);
  return frame;
}

Frame i2cRead(const CallerBytes& caller, std::uint8_t count, const Frame& base) {
  return i2cFrame(kI2cRead, caller, count, base);
}

Frame i2cWrite(const CallerBytes& caller, std::span<const std::uint8_t> data, const Frame& base) {
  Frame frame = i2cFrame(kI2cWrite, caller, static_cast<std::uint8_t>(data.size()), base);
  std::ranges::copy(data, frame.begin() + kI2cDataOffset);
  return frame;
}

std::uint16_t replyWord(const Bytes& reply) {
  return reply.size() < 3 ? 0 : static_cast<std::uint16_t>(reply[1] | reply[2] << 8);
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace bravik::board::test
