#include "serving/frame_log.h"

#include <algorithm>
#include <string_view>
#include <variant>

#include "wire/wire_format.h"

namespace bravik::board {
namespace {

// Bytes shown in full before a long run is cut short.
constexpr std::size_t kBytesShown = 16;

template <typename Unsigned>
std::string hex(Unsigned value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  constexpr std::size_t kDigitCount = sizeof(Unsigned) * 2;
  std::string text(kDigitCount, '0');
  for (std::size_t digit = kDigitCount; digit > 0; --digit) {
    text[digit - 1] = kDigits[value & 0xF];
    value = static_cast<Unsigned>(value >> 4);
  }
  return text;
}

std::string hexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::size_t index = 0; index < std::min(bytes.size(), kBytesShown); ++index) {
    if (index > 0) text += ' ';
    text += hex(bytes[index]);
  }
  if (bytes.size() > kBytesShown) text += " ...";
  return text;
}

std::string bytesCount(std::size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

std::string describe(const RegisterRequest& request) {
  std::string text = std::string("register ") + (request.write ? "write" : "read") + " bank " +
                     std::to_string(request.bank) + " reg " + std::to_string(request.reg);
  if (request.write) text += " word 0x" + hex(request.word);
  return text;
}

std::string describe(const I2cRequest& request) {
  std::string text = std::string("i2c ") + (request.read ? "read" : "write") + " device 0x" + hex(request.header) +
                     " prefix 0x" + hex(request.prefix) + " count " + std::to_string(request.count);
  if (request.countAgain != request.count) text += " (byte 7 says " + std::to_string(request.countAgain) + ")";
  text += " opening " + std::to_string(request.opening) + " closing " + std::to_string(request.closing);
  if (!request.read && !request.data.empty()) text += " data " + hexBytes(request.data);
  return text;
}

std::string describe(const UnknownRequest& request) { return "unknown frame kind 0x" + hex(request.kind); }

}  // namespace

std::string describeRequest(const Request& request) {
  return std::visit([](const auto& decoded) { return describe(decoded); }, request);
}

std::string describeEndpoint(const asio::ip::tcp::endpoint& endpoint) {
  return endpoint.address().to_string() + ':' + std::to_string(endpoint.port());
}

std::string describeBytes(std::span<const std::uint8_t> bytes) {
  std::string text = bytesCount(bytes.size());
  if (!bytes.empty()) text += ' ' + hexBytes(bytes);
  return text;
}

std::string describeReply(const Request& request, std::span<const std::uint8_t> reply) {
  std::string text = describeBytes(reply);
  if (std::holds_alternative<RegisterRequest>(request) && reply.size() == protocol::kReadReplyBytes) {
    const auto word = static_cast<std::uint16_t>(reply[1] | reply[2] << 8);
    text += " (word 0x" + hex(word) + " = " + std::to_string(word) + ")";
  }
  return text;
}

}  // namespace bravik::board
