#include "fields.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bravik::module {
namespace {

constexpr std::size_t kNameLength = 16;
constexpr std::size_t kPartNumberLength = 16;
constexpr std::size_t kSerialNumberLength = 16;
constexpr std::size_t kDateCodeLength = 8;

constexpr double kDbmStep = 100.0;  // dBm at 0.01 dB

std::optional<std::string> ouiOf(const MemoryPage& page, std::size_t address) {
  const std::array<std::uint8_t, 3> oui{page.byte(address), page.byte(address + 1), page.byte(address + 2)};
  if (oui[0] == 0 && oui[1] == 0 && oui[2] == 0) return std::nullopt;
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t octet : oui) {
    if (!text.empty()) text.push_back(':');
    text.push_back(kDigits[octet >> 4U]);
    text.push_back(kDigits[octet & 0x0FU]);
  }
  return text;
}

}  // namespace

// Dividing a whole number by a power of ten gives the double nearest the decimal, which JSON
// then writes as that decimal (1302.35, never 1302.3500000000001).
double celsiusOf(double raw) { return std::round(raw) / 256.0; }
double voltsOf(double raw) { return std::round(raw) / 10000.0; }
double milliampsOf(double raw, unsigned multiplier) { return std::round(raw * 2.0 * multiplier) / 1000.0; }
double milliwattsOf(double raw) { return std::max(0.0, std::round(raw)) / 10000.0; }

std::optional<double> dbmOf(double milliwatts) {
  if (!(milliwatts > 0.0)) return std::nullopt;
  return std::round(10.0 * std::log10(milliwatts) * kDbmStep) / kDbmStep;
}

std::optional<double> dbmOf(const std::optional<double>& milliwatts) {
  return milliwatts ? dbmOf(*milliwatts) : std::nullopt;
}

std::optional<Limits> dbmLimitsOf(const std::optional<Limits>& milliwatts) {
  if (!milliwatts) return std::nullopt;
  // A level of 0 mW has no dBm: -40 dBm, the field's resolution (0.1 uW), stands for it, so
  // that a threshold stays a number.
  static constexpr double kFloorDbm = -40.0;
  const auto at = [](double value) { return dbmOf(value).value_or(kFloorDbm); };
  return Limits{at(milliwatts->highAlarm), at(milliwatts->lowAlarm), at(milliwatts->highWarning),
                at(milliwatts->lowWarning)};
}

Vendor vendorOf(const MemoryPage& page, const VendorFields& fields) {
  return {page.text(fields.nameAddress, kNameLength),
          ouiOf(page, fields.ouiAddress),
          page.text(fields.partNumberAddress, kPartNumberLength),
          page.text(fields.revisionAddress, fields.revisionLength),
          page.text(fields.serialNumberAddress, kSerialNumberLength),
          page.text(fields.dateCodeAddress, kDateCodeLength)};
}

std::optional<unsigned> nominalBitRateOf(std::uint8_t nominal, std::uint8_t extended) {
  constexpr std::uint8_t kInExtendedField = 0xFF;
  constexpr unsigned kUnit = 100;          // MBd
  constexpr unsigned kExtendedUnit = 250;  // MBd
  if (nominal == kInExtendedField) {
    return extended == 0 ? std::nullopt : std::optional<unsigned>(extended * kExtendedUnit);
  }
  return nominal == 0 ? std::nullopt : std::optional<unsigned>(nominal * kUnit);
}

std::string connectorNameOf(std::uint8_t code) {
  constexpr std::array<std::string_view, 0x0E> kOptical{
      "unknown", "SC", "FC style 1 copper", "FC style 2 copper", "BNC/TNC", "FC coax", "Fiber Jack", "LC", "MT-RJ",
      "MU",      "SG", "optical pigtail",   "MPO 1x12",          "MPO 2x16"};
  constexpr std::array<std::string_view, 0x09> kFrom20h{"HSSDC II",
                                                        "copper pigtail",
                                                        "RJ45",
                                                        "no separable connector",
                                                        "MXC 2x16",
                                                        "CS optical connector",
                                                        "SN optical connector",
                                                        "MPO 2x12",
                                                        "MPO 1x16"};
  constexpr std::uint8_t kVendorSpecific = 0x80;
  if (code < kOptical.size()) return std::string(kOptical[code]);
  if (code >= 0x20 && code < 0x20 + kFrom20h.size()) return std::string(kFrom20h[code - 0x20]);
  return code >= kVendorSpecific ? "vendor specific" : "reserved";
}

std::string transmitterTechnologyOf(std::uint8_t code) {
  constexpr std::array<std::string_view, 0x15> kNames{
      "850 nm VCSEL",
      "1310 nm VCSEL",
      "1550 nm VCSEL",
      "1310 nm FP",
      "1310 nm DFB",
      "1550 nm DFB",
      "1310 nm EML",
      "1550 nm EML",
      "other",
      "1490 nm DFB",
      "copper cable, unequalized",
      "copper cable, passive equalized",
      "copper cable, near and far end limiting active equalizers",
      "copper cable, far end limiting active equalizers",
      "copper cable, near end limiting active equalizers",
      "copper cable, linear active equalizers",
      "C-band tunable laser",
      "L-band tunable laser",
      "copper cable, near and far end linear active equalizers",
      "copper cable, far end linear active equalizers",
      "copper cable, near end linear active equalizers",
  };
  return code < kNames.size() ? std::string(kNames[code]) : "reserved";
}

bool isCopperTechnology(std::uint8_t code) { return (code >= 0x0A && code <= 0x0F) || (code >= 0x12 && code <= 0x14); }

std::string majorMinor(std::uint8_t major, std::uint8_t minor) {
  return std::to_string(major) + "." + std::to_string(minor);
}

}  // namespace bravik::module
