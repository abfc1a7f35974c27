#include "model/memories.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace bravik::board {
namespace {

// Identification text as the simulated memories carry it.
struct Identification {
  std::string_view vendor;    // bytes 0-15
  std::string_view part;      // bytes 16-31
  std::string_view revision;  // bytes 32-35
  std::string_view serial;    // bytes 36-51
  std::string_view dateCode;  // bytes 52-59, YYYYMMDD
};

constexpr std::size_t kIdentificationSize = 60;

struct Field {
  std::size_t offset;
  std::size_t size;
};

constexpr Field kVendor{0, 16};
constexpr Field kPart{16, 16};
constexpr Field kRevision{32, 4};
constexpr Field kSerial{36, 16};
constexpr Field kDateCode{52, 8};
static_assert(kDateCode.offset + kDateCode.size == kIdentificationSize);

constexpr std::uint8_t kPadding = ' ';

void writeField(std::span<std::uint8_t> memory, Field field, std::string_view text) {
  const std::span<std::uint8_t> place = memory.subspan(field.offset, field.size);
  std::ranges::fill(place, kPadding);
  const std::size_t length = std::min(text.size(), field.size);
  std::ranges::transform(text.substr(0, length), place.begin(), [](char c) { return static_cast<std::uint8_t>(c); });
}

// Writes the fields at the start of `memory`, which must hold kIdentificationSize bytes.
void writeIdentification(std::span<std::uint8_t> memory, const Identification& identification) {
  writeField(memory, kVendor, identification.vendor);
  writeField(memory, kPart, identification.part);
  writeField(memory, kRevision, identification.revision);
  writeField(memory, kSerial, identification.serial);
  writeField(memory, kDateCode, identification.dateCode);
}

constexpr std::uint8_t kErased = 0xFF;

// A serial number that tells the banks apart: SIM-EE-0001-07 for bank 7.
std::string serialOfBank(std::uint8_t bank) {
  constexpr std::uint8_t kFirstTwoDigitBank = 10;
  return std::string("SIM-EE-0001-") + (bank < kFirstTwoDigitBank ? "0" : "") + std::to_string(bank);
}

// The one-byte replies: a device answered, or none did.
constexpr std::uint8_t kAcknowledged = 0x00;
constexpr std::uint8_t kNoDevice = kAbsentDeviceByte;

std::uint8_t sevenBitAddress(std::uint8_t headerByte) { return static_cast<std::uint8_t>(headerByte >> 1); }

}  // namespace

Eeprom::Eeprom(std::uint8_t bank) {
  bytes_.fill(kErased);
  const std::string serial = serialOfBank(bank);
  writeIdentification(
      bytes_,
      {.vendor = "BRAVIK SIM", .part = "BSIM-MODULE-16", .revision = "1.0", .serial = serial, .dateCode = "20240115"});
}

std::uint8_t Eeprom::read(std::uint16_t address) const { return bytes_[cell(address)]; }

void Eeprom::write(std::uint16_t address, std::uint8_t value) { bytes_[cell(address)] = value; }

wire::ReplyBytes I2cBus::transfer(const I2cRequest& request) {
  ManagementMemory* device = module_.deviceAt(request.header);
  if (device == nullptr) {
    if (!request.read) return {kNoDevice};
    return wire::ReplyBytes(request.count == 0 ? wire::kI2cShortReplySize : request.count, kAbsentDeviceByte);
  }
  std::uint8_t& pointer = pointers_[sevenBitAddress(request.header)];
  if (request.opening != 0) pointer = request.prefix;
  if (!request.read) {
    for (const std::uint8_t byte : request.data) device->write(pointer++, byte);
    return {kAcknowledged};
  }
  if (request.count == 0) return wire::ReplyBytes(wire::kI2cShortReplySize, kAcknowledged);
  wire::ReplyBytes reply(request.count);
  for (std::uint8_t& byte : reply) byte = device->read(pointer++);
  return reply;
}

}  // namespace bravik::board
