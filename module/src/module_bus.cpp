#include "module_bus.h"

#include <array>
#include <cstdio>

#include "Bravik.h"

namespace bravik::module {
namespace {

constexpr std::uint8_t kStartAtOffset = 1;
constexpr std::uint8_t kStopAfter = 1;

std::string placeText(std::uint8_t device, std::uint8_t offset) {
  return "device " + byteText(device) + " at offset " + byteText(offset);
}

}  // namespace

std::string byteText(std::uint8_t value) {
  std::array<char, 8> text{};
  (void)std::snprintf(text.data(), text.size(), "0x%02X", static_cast<unsigned>(value));
  return text.data();
}

std::string pageText(std::uint8_t page) {
  std::array<char, 8> text{};
  (void)std::snprintf(text.data(), text.size(), "%02Xh", static_cast<unsigned>(page));
  return text.data();
}

void ModuleBus::read(std::uint8_t device, std::uint8_t offset, std::span<std::uint8_t> into) const {
  const auto count = static_cast<std::uint8_t>(into.size());
  if (I2C_Read(slot_, offset, device, count, into.data(), kStartAtOffset, kStopAfter) != 1) {
    throw BusFailure("I2C_Read of " + placeText(device, offset) + " failed");
  }
}

void ModuleBus::write(std::uint8_t device, std::uint8_t offset, std::span<const std::uint8_t> bytes) const {
  const auto count = static_cast<std::uint8_t>(bytes.size());
  if (I2C_Write(slot_, offset, device, bytes.data(), count, kStartAtOffset, kStopAfter) != 1) {
    throw BusFailure("I2C_Write of " + placeText(device, offset) + " failed");
  }
}

double ModuleBus::supplyVolts(std::uint8_t bank) const {
  double volts = 0.0;
  if (Get_VCC(slot_, bank, &volts) != 1) {
    throw BusFailure("Get_VCC of bank " + std::to_string(bank) + " failed");
  }
  return volts;
}

}  // namespace bravik::module
