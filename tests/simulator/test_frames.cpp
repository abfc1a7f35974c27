#include "test_frames.h"

#include <algorithm>
#include <string_view>

#include "bravik_protocol/board_protocol.h"

namespace bravik::board::test {
namespace {

namespace protocol = bravik::protocol;

Frame i2cFrame(std::uint8_t direction, const CallerBytes& caller, std::uint8_t count, const Frame& base) {
  Frame frame = base;
  frame[protocol::kCommandOffset] = protocol::kI2cCommand;
  frame[protocol::kCommandOffset + 1] = protocol::kI2cSubCommand;
  frame[protocol::kDirectionOffset] = direction;
  frame[protocol::kCountOffset] = count;
  frame[protocol::kHeaderOffset] = caller.header;
  frame[protocol::kOpeningOffset] = caller.opening;
  frame[protocol::kClosingOffset] = caller.closing;
  frame[protocol::kCountAgainOffset] = count;
  frame[protocol::kPrefixOffset] = caller.prefix;
  return frame;
}

Frame registerFrame(bool isWrite, std::uint8_t bank, std::uint16_t reg, const Frame& base) {
  Frame frame = base;
  frame[protocol::kCommandOffset] = protocol::kRegisterCommand;
  // A register number past its eleven bits is cut to them, as a client keeps the bank apart.
  const auto number = static_cast<std::uint16_t>(reg & protocol::kRegisterMask);
  protocol::putWord(frame, protocol::kAddressWordOffset, protocol::addressWord(isWrite, bank, number));
  return frame;
}

}  // namespace

Frame leftovers() {
  Frame frame;
  for (std::size_t index = 0; index < frame.size(); ++index) frame[index] = static_cast<std::uint8_t>(0xA5 ^ index);
  return frame;
}

Frame registerRead(std::uint8_t bank, std::uint16_t reg, const Frame& base) {
  return registerFrame(false, bank, reg, base);
}

Frame registerWrite(std::uint8_t bank, std::uint16_t reg, std::uint16_t word, const Frame& base) {
  Frame frame = registerFrame(true, bank, reg, base);
  protocol::putWord(frame, protocol::kDataWordOffset, word);
  return frame;
}

Frame i2cRead(const CallerBytes& caller, std::uint8_t count, const Frame& base) {
  return i2cFrame(protocol::kDirectionRead, caller, count, base);
}

Frame i2cWrite(const CallerBytes& caller, std::span<const std::uint8_t> data, const Frame& base) {
  Frame frame = i2cFrame(protocol::kDirectionWrite, caller, static_cast<std::uint8_t>(data.size()), base);
  std::ranges::copy(data, frame.begin() + protocol::kDataOffset);
  return frame;
}

std::uint16_t replyWord(const Bytes& reply) {
  return reply.size() < protocol::kReadReplyBytes ? 0 : protocol::wordAt(reply, protocol::kReplyWordOffset);
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace bravik::board::test
