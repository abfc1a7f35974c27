#include "module_bus.h"

#include <array>
#include <cstdio>

#include "Bravik.h"

namespace bravik::module {
namespace {

// The board's I2C convention: a nonzero opening byte sets the device's offset to the prefix
// byte, a nonzero closing byte ends the transfer.
constexpr std::uint8_t kStartAtOffset = 1;
constexpr std::uint8_t kStopAfter = 1;
constexpr std::uint8_t kBankZero = 0;

std::string placeText(std::uint8_t device, std::uint8_t offset) {
  return "device " + byteText(device) + " at offset " + byteText(offset);
}

}  // namespace

std::string byteText(std::uint8_t value) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "0x%02X", static_cast<unsigned>(value));
  return text.data();
}

void ModuleBus::read(std::uint8_t device, std::uint8_t offset, std::span<std::uint8_t> into) const {
  const auto count = static_cast<std::uint8_t>(into.size());
  if (I2C_Read(slot_, offset, device, count, into.data(), kStartAtOffset, kStopAfter) != 1) {
    throw BusFailure("I2C_Read of " + placeText(device, offset) + " failed");
  }
}

std::vector<std::uint8_t> ModuleBus::read(std::uint8_t device, std::uint8_t offset, std::size_t count) const {
  std::vector<std::uint8_t> bytes(count);
  read(device, offset, bytes);
  return bytes;
}

void ModuleBus::writeByte(std::uint8_t device, std::uint8_t offset, std::uint8_t value) const {
  if (I2C_Write(slot_, offset, device, &value, 1, kStartAtOffset, kStopAfter) != 1) {
    throw BusFailure("I2C_Write of " + placeText(device, offset) + " failed");
  }
}

void ModuleBus::writePageSelect(std::uint8_t device, PageScheme scheme, std::uint8_t page) const {
  if (scheme == PageScheme::bankAndPageByte) writeByte(device, kBankSelectOffset, kBankZero);
  writeByte(device, kPageSelectOffset, page);
}

void ModuleBus::selectPage(std::uint8_t device, PageScheme scheme, std::uint8_t page) const {
  writePageSelect(device, scheme, page);
  if (scheme == PageScheme::bankAndPageByte) {
    const auto selection = read(device, kBankSelectOffset, 2);
    checkSelection(device, scheme, page, selection[0], selection[1]);
  } else {
    const auto selection = read(device, kPageSelectOffset, 1);
    checkSelection(device, scheme, page, kBankZero, selection[0]);
  }
}

void ModuleBus::checkSelection(std::uint8_t device, PageScheme scheme, std::uint8_t page, std::uint8_t bank,
                               std::uint8_t pageRead) {
  const bool bankTook = scheme == PageScheme::pageByte || bank == kBankZero;
  if (bankTook && pageRead == page) return;
  std::string readBack = "page " + byteText(pageRead);
  if (scheme == PageScheme::bankAndPageByte) readBack = "bank " + byteText(bank) + ", " + readBack;
  throw BusFailure("page select did not take: device " + byteText(device) + " reads back " + readBack +
                   " after selecting page " + byteText(page));
}

}  // namespace bravik::module
