#include "hostile_board/expected_request.h"

#include <algorithm>

namespace bravik::fuzz {
namespace {

constexpr std::uint8_t kRegisterCommand = 0xF0;
constexpr std::uint16_t kWriteBit = 0x8000;
constexpr std::uint16_t kBankBits = 0x000F;
constexpr unsigned kBankShift = 11;
constexpr std::uint16_t kBelowWriteBit = 0x7FFF;
constexpr std::size_t kReadReplyBytes = 3;
constexpr std::size_t kWriteReplyBytes = 1;

constexpr std::uint8_t kI2cCommand[] = {0xF1, 0x07};
constexpr std::uint8_t kI2cRead = 1;
constexpr std::uint8_t kI2cWrite = 0;
constexpr std::size_t kI2cDataOffset = 9;

std::uint8_t lowByte(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }
std::uint8_t highByte(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }

ExpectedRequest registerFrame(bool isWrite, std::uint16_t bank, std::uint16_t reg) {
  // A register number of 2048 or more spills into the bank field; bit 15 is the write bit alone.
  const auto fields = static_cast<std::uint16_t>((((bank & kBankBits) << kBankShift) | reg) & kBelowWriteBit);
  const auto address = static_cast<std::uint16_t>(isWrite ? fields | kWriteBit : fields);
  return {{{0, kRegisterCommand}, {4, lowByte(address)}, {5, highByte(address)}},
          isWrite ? kWriteReplyBytes : kReadReplyBytes,
          {}};
}

ExpectedRequest i2cFrame(std::uint8_t direction, std::uint8_t count, const I2cBytes& bytes) {
  return {{{0, kI2cCommand[0]},
           {1, kI2cCommand[1]},
           {2, direction},
           {3, count},
           {4, bytes.header},
           {5, bytes.opening},
           {6, bytes.closing},
           {7, count},
           {8, bytes.prefix}},
          0,
          {}};
}

bool holdsAll(const RequestBytes& frame, const FixedBytes& fixedBytes) {
  return std::all_of(fixedBytes.begin(), fixedBytes.end(),
                     [&frame](const auto& fixed) { return frame[fixed.first] == fixed.second; });
}

}  // namespace

bool ExpectedRequest::matches(const RequestBytes& frame) const {
  const auto holdsAllOf = [&frame](const FixedBytes& fixed) { return holdsAll(frame, fixed); };
  return holdsAllOf(fixedBytes) || std::any_of(alternatives.begin(), alternatives.end(), holdsAllOf);
}

ExpectedRequest registerRead(std::uint16_t bank, std::uint16_t reg) { return registerFrame(false, bank, reg); }

ExpectedRequest registerWrite(std::uint16_t bank, std::uint16_t reg, std::uint16_t word) {
  ExpectedRequest request = registerFrame(true, bank, reg);
  request.fixedBytes.emplace_back(6, lowByte(word));
  request.fixedBytes.emplace_back(7, highByte(word));
  return request;
}

ExpectedRequest i2cRead(const I2cBytes& bytes, std::uint8_t count) {
  ExpectedRequest request = i2cFrame(kI2cRead, count, bytes);
  request.needed = std::max<std::size_t>(count, 1);
  return request;
}

ExpectedRequest i2cWriteSegment(const I2cBytes& bytes, std::span<const std::uint8_t> data) {
  ExpectedRequest request = i2cFrame(kI2cWrite, static_cast<std::uint8_t>(data.size()), bytes);
  for (std::size_t at = 0; at < data.size(); ++at) request.fixedBytes.emplace_back(kI2cDataOffset + at, data[at]);
  request.needed = kWriteReplyBytes;
  return request;
}

std::uint16_t registerNamed(const RequestBytes& frame) {
  constexpr std::uint16_t kRegisterBits = 0x07FF;
  return static_cast<std::uint16_t>((frame[4] | frame[5] << 8) & kRegisterBits);
}

std::uint16_t replyWord(const Bytes& reply) {
  return static_cast<std::uint16_t>(reply.at(1) | reply.at(2) << 8);
}

}  // namespace bravik::fuzz
