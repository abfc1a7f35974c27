#include "board_model.h"

#include <variant>

#include "register_map.h"

namespace bravik::board {
namespace {

// Network defaults: 192.168.1.100, mask 255.255.255.0, gateway 192.168.1.1, as pair words with
// the earlier octet in the low byte.
constexpr std::uint16_t pairWord(std::uint8_t earlier, std::uint8_t later) {
  return static_cast<std::uint16_t>(later << 8 | earlier);
}

struct Preset {
  std::uint16_t reg;
  std::uint16_t word;
};

constexpr Preset kNetworkDefaults[] = {
    {reg::kIpAddressOctets12, pairWord(192, 168)}, {reg::kIpAddressOctets34, pairWord(1, 100)},
    {reg::kMaskOctets12, pairWord(255, 255)},      {reg::kMaskOctets34, pairWord(255, 0)},
    {reg::kGatewayOctets12, pairWord(192, 168)},   {reg::kGatewayOctets34, pairWord(1, 1)},
};

// Reply byte 0 of a register reply; the client ignores it.
constexpr std::uint8_t kRegisterReplyKind = wire::kRegisterFrame;

wire::ReplyBytes registerReply(std::uint16_t word) {
  return {kRegisterReplyKind, static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
}

}  // namespace

BoardModel::BoardModel(TimePoint start) {
  banks_.reserve(kBankCount);
  for (std::size_t bank = 0; bank < kBankCount; ++bank) banks_.emplace_back(static_cast<std::uint8_t>(bank), start);
  for (const Preset& preset : kNetworkDefaults) banks_[kNetworkBank].write(preset.reg, preset.word, start);
}

wire::ReplyBytes BoardModel::handleRegister(const RegisterRequest& request, TimePoint now) {
  Bank& bank = banks_[request.bank % kBankCount];
  return registerReply(request.write ? bank.write(request.reg, request.word, now) : bank.read(request.reg, now));
}

wire::ReplyBytes BoardModel::handle(const Request& request, TimePoint now) {
  if (const auto* registerRequest = std::get_if<RegisterRequest>(&request)) return handleRegister(*registerRequest, now);
  if (const auto* i2cRequest = std::get_if<I2cRequest>(&request)) return i2c_.transfer(*i2cRequest);
  // An unknown frame still gets a reply as long as a register reply, so that no client waits.
  return wire::ReplyBytes(wire::kRegisterReplySize, 0);
}

}  // namespace bravik::board
