#include "i2c_bus.h"

#include "identification.h"

namespace bravik::board {
namespace {

// The one-byte replies: a device answered, or none did.
constexpr std::uint8_t kAcknowledged = 0x00;
constexpr std::uint8_t kNoDevice = kAbsentDeviceByte;

std::uint8_t sevenBitAddress(std::uint8_t headerByte) { return static_cast<std::uint8_t>(headerByte >> 1); }

}  // namespace

I2cBus::I2cBus() {
  // cppcheck-suppress constVariable ; the identification is written into it
  Memory& module = devices_[sevenBitAddress(kModuleIdMemoryAddress)];
  writeIdentification(module.bytes, {.vendor = "BRAVIK SIM",
                                     .part = "BSIM-ID-256",
                                     .revision = "1.0",
                                     .serial = "SIM-ID-000123",
                                     .dateCode = "20240115"});
  // cppcheck-suppress constVariable ; the identification is written into it
  Memory& board = devices_[sevenBitAddress(kBoardIdMemoryAddress)];
  writeIdentification(board.bytes, {.vendor = "BRAVIK SIM",
                                    .part = "BSIM-BOARD-16",
                                    .revision = "2.1",
                                    .serial = "SIM-BRD-000456",
                                    .dateCode = "20231201"});
}

I2cBus::Memory* I2cBus::deviceAt(std::uint8_t headerByte) {
  const auto found = devices_.find(sevenBitAddress(headerByte));
  return found == devices_.end() ? nullptr : &found->second;
}

wire::ReplyBytes I2cBus::transfer(const I2cRequest& request) {
  Memory* device = deviceAt(request.header);
  if (device != nullptr && request.opening != 0) device->pointer = request.prefix;
  if (!request.read) {
    if (device == nullptr) return {kNoDevice};
    for (const std::uint8_t byte : request.data) device->bytes[device->pointer++] = byte;
    return {kAcknowledged};
  }
  if (request.count == 0) return wire::ReplyBytes(wire::kI2cShortReplySize, device == nullptr ? kNoDevice : kAcknowledged);
  wire::ReplyBytes reply(request.count, kAbsentDeviceByte);
  if (device != nullptr) {
    for (std::uint8_t& byte : reply) byte = device->bytes[device->pointer++];
  }
  return reply;
}

}  // namespace bravik::board
