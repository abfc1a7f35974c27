// The board's registers and what their words mean. Every register here is addressed in the bank
// that the caller names, except the network settings, which live in bank 0.
#pragma once

#include <cstdint>

namespace bravik::registers {

namespace reg {
// Settings.
inline constexpr std::uint16_t kPortSetting = 2;
inline constexpr std::uint16_t kEepromAddress = 10;
inline constexpr std::uint16_t kEepromData = 11;
inline constexpr std::uint16_t kModuleSupply = 53;
inline constexpr std::uint16_t kVccNoiseAmplitude = 57;
inline constexpr std::uint16_t kVccNoiseFrequencyHigh = 58;  // bits 16-31
inline constexpr std::uint16_t kVccNoiseFrequencyLow = 59;   // bits 0-15

// Readings.
inline constexpr std::uint16_t kTemperature = 16;
inline constexpr std::uint16_t kCurrentSense = 36;
inline constexpr std::uint16_t kCurrentVccTx = 37;
inline constexpr std::uint16_t kCurrentVccRx = 38;
inline constexpr std::uint16_t kVoltageVcc = 39;
inline constexpr std::uint16_t kVoltageVccTx = 40;
inline constexpr std::uint16_t kVoltageVccRx = 41;
inline constexpr std::uint16_t kVoltageVcc1 = 64;
inline constexpr std::uint16_t kCurrentVcc1 = 65;

// Network settings, in bank 0: two pair words each, octets 1|2 in the first, 3|4 in the second.
inline constexpr std::uint16_t kNetworkBank = 0;
inline constexpr std::uint16_t kIpAddressSecondWord = 3;
inline constexpr std::uint16_t kIpAddressFirstWord = 4;
inline constexpr std::uint16_t kSubnetMaskSecondWord = 5;
inline constexpr std::uint16_t kSubnetMaskFirstWord = 6;
inline constexpr std::uint16_t kGatewaySecondWord = 7;
inline constexpr std::uint16_t kGatewayFirstWord = 8;
}  // namespace reg

// A reading: its register and the factor that turns the register word into the value.
struct Reading {
  std::uint16_t reg;
  double scale;
};

// Voltages are unsigned fixed-point words with eight fraction bits.
inline constexpr double kVoltsPerCount = 1.0 / 256.0;
inline constexpr double kUnscaled = 1.0;

inline constexpr Reading kVcc{reg::kVoltageVcc, kVoltsPerCount};
inline constexpr Reading kVcc1{reg::kVoltageVcc1, kVoltsPerCount};
inline constexpr Reading kVccTx{reg::kVoltageVccTx, kVoltsPerCount};
inline constexpr Reading kVccRx{reg::kVoltageVccRx, kVoltsPerCount};
inline constexpr Reading kCurrentSense{reg::kCurrentSense, kUnscaled};
inline constexpr Reading kCurrentVcc1{reg::kCurrentVcc1, kUnscaled};
inline constexpr Reading kCurrentVccTx{reg::kCurrentVccTx, kUnscaled};
inline constexpr Reading kCurrentVccRx{reg::kCurrentVccRx, kUnscaled};
inline constexpr Reading kTemperature{reg::kTemperature, kUnscaled};

// The EEPROM data register carries its byte in the low half.
inline constexpr std::uint16_t kEepromByteMask = 0x00FF;

// The 32-bit noise frequency travels as two register words.
inline constexpr unsigned kFrequencyHighShift = 16;
inline constexpr std::uint32_t kFrequencyLowMask = 0xFFFF;

}  // namespace bravik::registers
