#include "hostile_board/expected_request.h"

#include <algorithm>

#include "bravik_testing/protocol.h"

namespace bravik::fuzz {
namespace {

namespace protocol = test::protocol;
using protocol::highByte;
using protocol::lowByte;

ExpectedRequest registerFrame(bool isWrite, std::uint16_t bank, std::uint16_t reg) {
  const std::uint16_t address = protocol::addressWord(isWrite, bank, reg);
  return {{{protocol::kCommandOffset, protocol::kRegisterCommand},
           {protocol::kAddressWordOffset, lowByte(address)},
           {protocol::kAddressWordOffset + 1, highByte(address)}},
          isWrite ? protocol::kWriteReplyBytes : protocol::kReadReplyBytes,
          protocol::kReadReplyBytes,
          {},
          isWrite ? kRegisterWriteKey : kRegisterReadKey};
}

ExpectedRequest i2cFrame(std::uint8_t direction, std::uint8_t count, const I2cBytes& bytes) {
  return {{{protocol::kCommandOffset, protocol::kI2cCommand},
           {protocol::kCommandOffset + 1, protocol::kI2cSubCommand},
           {protocol::kDirectionOffset, direction},
           {protocol::kCountOffset, count},
           {protocol::kHeaderOffset, bytes.header},
           {protocol::kOpeningOffset, bytes.opening},
           {protocol::kClosingOffset, bytes.closing},
           {protocol::kCountAgainOffset, count},
           {protocol::kPrefixOffset, bytes.prefix}},
          0,
          std::max<std::size_t>(count, 1),
          {},
          (direction == protocol::kDirectionRead ? kI2cReadKeys : kI2cWriteKeys) + count};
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
  request.fixedBytes.emplace_back(protocol::kDataWordOffset, lowByte(word));
  request.fixedBytes.emplace_back(protocol::kDataWordOffset + 1, highByte(word));
  return request;
}

ExpectedRequest i2cRead(const I2cBytes& bytes, std::uint8_t count) {
  ExpectedRequest request = i2cFrame(protocol::kDirectionRead, count, bytes);
  request.needed = std::max<std::size_t>(count, 1);
  return request;
}

ExpectedRequest i2cWriteSegment(const I2cBytes& bytes, std::span<const std::uint8_t> data) {
  ExpectedRequest request = i2cFrame(protocol::kDirectionWrite, static_cast<std::uint8_t>(data.size()), bytes);
  for (std::size_t at = 0; at < data.size(); ++at) {
    request.fixedBytes.emplace_back(protocol::kDataOffset + at, data[at]);
  }
  request.needed = protocol::kWriteReplyBytes;
  return request;
}

std::uint16_t registerNamed(const RequestBytes& frame) { return protocol::registerNamed(frame); }

std::uint16_t replyWord(const Bytes& reply) {
  return static_cast<std::uint16_t>(reply.at(protocol::kReplyWordOffset) | reply.at(protocol::kReplyWordOffset + 1)
                                                                               << 8);
}

}  // namespace bravik::fuzz
