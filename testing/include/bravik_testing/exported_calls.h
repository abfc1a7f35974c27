// Every exported call that names a slot, once: how to make it with a slot and usual arguments,
// what it sends, and what a success looks like when the board answers every request with the
// same reply. Beside it the tables of readings, one-word settings and network settings, with
// the registers each uses. The fault tests, the torture scenario, the allocation figure and the
// fuzzers draw their calls from here.
#pragma once

#include <Bravik.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <span>
#include <string_view>

#include "bravik_protocol/board_protocol.h"

namespace bravik::test::calls {

namespace reg = protocol::reg;

// The readings: function, register and the factor from register word to value.
using ReadingFunction = std::uint8_t (*)(std::uint16_t, std::uint8_t, double*);
struct Reading {
  std::string_view name;
  ReadingFunction function;
  std::uint16_t reg;
  double scale;
};
inline constexpr Reading kReadings[] = {
    {"Get_VCC", Get_VCC, reg::kVoltageVcc, protocol::kVoltsPerCount},
    {"Get_VCC1", Get_VCC1, reg::kVoltageVcc1, protocol::kVoltsPerCount},
    {"Get_VCCTX", Get_VCCTX, reg::kVoltageVccTx, protocol::kVoltsPerCount},
    {"Get_VCCRX", Get_VCCRX, reg::kVoltageVccRx, protocol::kVoltsPerCount},
    {"GetCurrent_sens", GetCurrent_sens, reg::kCurrentSense, 1.0},
    {"GetCurrent_sens_VCC1", GetCurrent_sens_VCC1, reg::kCurrentVcc1, 1.0},
    {"GetCurrent_sens_VCCTX", GetCurrent_sens_VCCTX, reg::kCurrentVccTx, 1.0},
    {"GetCurrent_sens_VCCRX", GetCurrent_sens_VCCRX, reg::kCurrentVccRx, 1.0},
    {"Get_temperature", Get_temperature, reg::kTemperature, 1.0},
};
inline void PrintTo(const Reading& reading, std::ostream* out) { *out << reading.name; }

// The settings that write one word to one register.
using WordSettingFunction = std::uint8_t (*)(std::uint16_t, std::uint8_t, std::uint16_t);
struct WordSetting {
  std::string_view name;
  WordSettingFunction function;
  std::uint16_t reg;
};
inline constexpr WordSetting kWordSettings[] = {
    {"SetPort", SetPort, reg::kPortSetting},
    {"SetPower", SetPower, reg::kModuleSupply},
    {"Set_VCC_noise_amplitude", Set_VCC_noise_amplitude, reg::kVccNoiseAmplitude},
};

// The network settings, each in two registers of bank 0: octets 1|2 in the first word, 3|4 in
// the second.
struct NetworkSetting {
  std::string_view setterName;
  std::uint8_t (*setter)(std::uint16_t, const char*);
  std::string_view readerName;
  std::uint8_t (*reader)(std::uint16_t, char*);
  std::uint16_t firstWordRegister;
  std::uint16_t secondWordRegister;
  bool writesSecondWordFirst;
};
inline constexpr NetworkSetting kNetworkSettings[] = {
    {"ChangeIPConfiguration", ChangeIPConfiguration, "readIPConfiguration", readIPConfiguration,
     reg::kIpAddressFirstWord, reg::kIpAddressSecondWord, false},
    {"SetEthIPMask", SetEthIPMask, "readIPMask", readIPMask, reg::kSubnetMaskFirstWord, reg::kSubnetMaskSecondWord,
     true},
    {"SetEthIPGateway", SetEthIPGateway, "readGateway", readGateway, reg::kGatewayFirstWord, reg::kGatewaySecondWord,
     true},
};

// The usual arguments of the calls below.
inline constexpr std::uint8_t kBank = 1;
inline constexpr std::uint16_t kRegister = 100;
inline constexpr std::uint16_t kWrittenWord = 0x5555;
inline constexpr std::uint8_t kI2cAddress = 0x50;
inline constexpr std::size_t kI2cReadCount = 40;
inline constexpr std::size_t kI2cWriteCount = 130;  // three segments, two pauses

// Where the calls put their outputs. Address text is given 16 bytes, one more than a reader may
// write, so that the last shows an overrun.
struct Outputs {
  std::uint16_t word = 0;
  double value = 0;
  std::uint8_t byte = 0;
  std::array<std::uint8_t, protocol::kLongestTransfer> data{};
  std::array<char, 16> text{};

  Outputs() { text.fill('#'); }
};

// What a call sends with the usual arguments.
enum class Sends : std::uint8_t {
  registerRead,
  registerWrite,
  twoRegisterReads,
  twoRegisterWrites,
  writeThenRead,  // a register write, then a register read
  i2cRead,
  i2cWriteSegments,  // one frame per segment, a pause after each full one
  closeOnly,         // nothing: ends the connection
};

struct SlotCall {
  std::string_view name;
  std::uint8_t (*call)(std::uint16_t slot, Outputs& out);
  Sends sends;
  // Whether `out` is what a success must give, every request having been answered by `reply`
  // (at least kI2cReadCount bytes).
  bool (*right)(const Outputs& out, std::span<const std::uint8_t> reply);
};

[[nodiscard]] inline std::uint16_t replyWordOf(std::span<const std::uint8_t> reply) {
  return protocol::wordAt(reply, protocol::kReplyWordOffset);
}

// The text of a network setting whose two words are both the reply's word.
[[nodiscard]] inline bool isTextOfReply(const Outputs& out, std::span<const std::uint8_t> reply) {
  const std::uint16_t word = replyWordOf(reply);
  std::array<char, 16> expected{};
  std::snprintf(expected.data(), expected.size(), "%u.%u.%u.%u", unsigned{protocol::lowByte(word)},
                unsigned{protocol::highByte(word)}, unsigned{protocol::lowByte(word)},
                unsigned{protocol::highByte(word)});
  return std::strcmp(out.text.data(), expected.data()) == 0 && out.text.back() == '#';
}

[[nodiscard]] inline bool anything(const Outputs&, std::span<const std::uint8_t>) { return true; }

template <std::size_t index>
[[nodiscard]] std::uint8_t callReading(std::uint16_t slot, Outputs& out) {
  return kReadings[index].function(slot, kBank, &out.value);
}
template <std::size_t index>
[[nodiscard]] bool isReadingOfReply(const Outputs& out, std::span<const std::uint8_t> reply) {
  return out.value == replyWordOf(reply) * kReadings[index].scale;
}
template <std::size_t index>
[[nodiscard]] std::uint8_t callWordSetting(std::uint16_t slot, Outputs&) {
  return kWordSettings[index].function(slot, kBank, 0x1234);
}
template <std::size_t index>
[[nodiscard]] std::uint8_t callSetter(std::uint16_t slot, Outputs&) {
  constexpr const char* kTexts[] = {"10.0.0.2", "255.255.0.0", "10.0.0.1"};
  return kNetworkSettings[index].setter(slot, kTexts[index]);
}
template <std::size_t index>
[[nodiscard]] std::uint8_t callReader(std::uint16_t slot, Outputs& out) {
  return kNetworkSettings[index].reader(slot, out.text.data());
}

inline constexpr std::uint8_t kWrittenData[kI2cWriteCount] = {};

inline constexpr SlotCall kSlotCalls[] = {
    {"AccessBoardRegister read",
     [](std::uint16_t slot, Outputs& out) { return AccessBoardRegister(slot, 0, kBank, kRegister, &out.word); },
     Sends::registerRead,
     [](const Outputs& out, std::span<const std::uint8_t> reply) { return out.word == replyWordOf(reply); }},
    {"AccessBoardRegister write",
     [](std::uint16_t slot, Outputs& out) {
       out.word = kWrittenWord;
       return AccessBoardRegister(slot, 1, kBank, kRegister, &out.word);
     },
     Sends::registerWrite, [](const Outputs& out, std::span<const std::uint8_t>) { return out.word == kWrittenWord; }},
    {kReadings[0].name, callReading<0>, Sends::registerRead, isReadingOfReply<0>},
    {kReadings[1].name, callReading<1>, Sends::registerRead, isReadingOfReply<1>},
    {kReadings[2].name, callReading<2>, Sends::registerRead, isReadingOfReply<2>},
    {kReadings[3].name, callReading<3>, Sends::registerRead, isReadingOfReply<3>},
    {kReadings[4].name, callReading<4>, Sends::registerRead, isReadingOfReply<4>},
    {kReadings[5].name, callReading<5>, Sends::registerRead, isReadingOfReply<5>},
    {kReadings[6].name, callReading<6>, Sends::registerRead, isReadingOfReply<6>},
    {kReadings[7].name, callReading<7>, Sends::registerRead, isReadingOfReply<7>},
    {kReadings[8].name, callReading<8>, Sends::registerRead, isReadingOfReply<8>},
    {kWordSettings[0].name, callWordSetting<0>, Sends::registerWrite, anything},
    {"GetPort", [](std::uint16_t slot, Outputs& out) { return GetPort(slot, kBank, &out.word); }, Sends::registerRead,
     [](const Outputs& out, std::span<const std::uint8_t> reply) { return out.word == replyWordOf(reply); }},
    {kWordSettings[1].name, callWordSetting<1>, Sends::registerWrite, anything},
    {"Set_Module_VCC", [](std::uint16_t slot, Outputs&) { return Set_Module_VCC(slot, kBank, 3.3F); },
     Sends::registerWrite, anything},
    {kWordSettings[2].name, callWordSetting<2>, Sends::registerWrite, anything},
    {"Set_VCC_noise_frequency",
     [](std::uint16_t slot, Outputs&) { return Set_VCC_noise_frequency(slot, kBank, 100000); },
     Sends::twoRegisterWrites, anything},
    {"EEPROM_Write", [](std::uint16_t slot, Outputs&) { return EEPROM_Write(slot, kBank, 12, 0xAB); },
     Sends::twoRegisterWrites, anything},
    {"EEPROM_Read", [](std::uint16_t slot, Outputs& out) { return EEPROM_Read(slot, kBank, 12, &out.byte); },
     Sends::writeThenRead,
     [](const Outputs& out, std::span<const std::uint8_t> reply) {
       return out.byte == protocol::lowByte(replyWordOf(reply));
     }},
    {"I2C_Read",
     [](std::uint16_t slot, Outputs& out) {
       return I2C_Read(slot, 0, kI2cAddress, kI2cReadCount, out.data.data(), 1, 1);
     },
     Sends::i2cRead,
     [](const Outputs& out, std::span<const std::uint8_t> reply) {
       return std::equal(out.data.begin(), out.data.begin() + kI2cReadCount, reply.begin());
     }},
    {"I2C_Write",
     [](std::uint16_t slot, Outputs&) { return I2C_Write(slot, 0, kI2cAddress, kWrittenData, kI2cWriteCount, 1, 1); },
     Sends::i2cWriteSegments, anything},
    {kNetworkSettings[0].setterName, callSetter<0>, Sends::twoRegisterWrites, anything},
    {kNetworkSettings[1].setterName, callSetter<1>, Sends::twoRegisterWrites, anything},
    {kNetworkSettings[2].setterName, callSetter<2>, Sends::twoRegisterWrites, anything},
    {kNetworkSettings[0].readerName, callReader<0>, Sends::twoRegisterReads, isTextOfReply},
    {kNetworkSettings[1].readerName, callReader<1>, Sends::twoRegisterReads, isTextOfReply},
    {kNetworkSettings[2].readerName, callReader<2>, Sends::twoRegisterReads, isTextOfReply},
    {"Disconnect", [](std::uint16_t slot, Outputs&) { return Disconnect(slot); }, Sends::closeOnly, anything},
};

}  // namespace bravik::test::calls
