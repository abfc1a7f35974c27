// What every standard decodes the same way: the monitors' units at their resolution, dBm, the
// vendor block, the SFF-8024 names, the nominal bit rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bravik_module/module_model.h"
#include "memory_page.h"

namespace bravik::module {

// The monitors' units, the same in all three standards: temperature in 1/256 degrees C (signed),
// supply in 100 uV, laser bias in 2 uA (times a multiplier in CMIS), optical power in 0.1 uW.
// `raw` is in those units (a calibrated SFF-8472 value may have a fraction): each value is
// rounded to a whole unit, so that it is written at its field's resolution, and a power is
// never negative.
double celsiusOf(double raw);
double voltsOf(double raw);
double milliampsOf(double raw, unsigned multiplier = 1);
double milliwattsOf(double raw);

// 10 log10(mW), at 0.01 dB; none for 0 mW (minus infinity).
std::optional<double> dbmOf(double milliwatts);
std::optional<double> dbmOf(const std::optional<double>& milliwatts);
std::optional<Limits> dbmLimitsOf(const std::optional<Limits>& milliwatts);

// Where each field of the vendor block lies; `ouiAddress` starts the three bytes of the OUI.
struct VendorFields {
  std::size_t nameAddress;
  std::size_t ouiAddress;
  std::size_t partNumberAddress;
  std::size_t revisionAddress;
  std::size_t revisionLength;
  std::size_t serialNumberAddress;
  std::size_t dateCodeAddress;
};
Vendor vendorOf(const MemoryPage& page, const VendorFields& fields);

// A nominal bit rate field in 100 MBd: 0 is unspecified, 0xFF sends the reader to the field in
// 250 MBd units, `extended`.
std::optional<unsigned> nominalBitRateOf(std::uint8_t nominal, std::uint8_t extended);

// SFF-8024 connector names ("LC", "MPO 1x12"); "reserved" or "vendor specific" for the rest.
std::string connectorNameOf(std::uint8_t code);

// The transmitter technology table that SFF-8636 (byte 147 bits 7-4) and CMIS (page 00h byte 212)
// share, CMIS with codes past 0Fh.
std::string transmitterTechnologyOf(std::uint8_t code);
// Only the copper cable codes: 0Ah-0Fh and CMIS's 12h-14h. Reserved codes are not copper.
bool isCopperTechnology(std::uint8_t code);

// "3.1", the major and minor numbers of a revision.
std::string majorMinor(std::uint8_t major, std::uint8_t minor);

}  // namespace bravik::module
