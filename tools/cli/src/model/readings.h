// The nine readings of a bank, as the library gives them: four voltages in volts and five
// unscaled words (currents in mA and temperature in tenths of a degree Celsius, as the board counts them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bravik::cli {

enum class Channel { vcc, vcc1, vccTx, vccRx, currentSense, currentVcc1, currentVccTx, currentVccRx, temperature };

enum class Quantity { volts, unscaled };

struct ChannelInfo {
  Channel channel;
  std::string_view label;      // for people
  std::string_view heading;    // over a narrow column of samples
  std::string_view key;        // for JSON and CSV
  std::string_view operation;  // the library function that reads it
  Quantity quantity;
};

inline constexpr std::array<ChannelInfo, 9> kChannels = {{
    {Channel::vcc, "VCC", "VCC V", "vcc", "Get_VCC", Quantity::volts},
    {Channel::vcc1, "VCC1", "VCC1 V", "vcc1", "Get_VCC1", Quantity::volts},
    {Channel::vccTx, "VCCTX", "VCCTX V", "vcctx", "Get_VCCTX", Quantity::volts},
    {Channel::vccRx, "VCCRX", "VCCRX V", "vccrx", "Get_VCCRX", Quantity::volts},
    {Channel::currentSense, "Current sense", "I sense mA", "current_sense", "GetCurrent_sens", Quantity::unscaled},
    {Channel::currentVcc1, "VCC1 current", "I VCC1 mA", "vcc1_current", "GetCurrent_sens_VCC1", Quantity::unscaled},
    {Channel::currentVccTx, "VCCTX current", "I VCCTX mA", "vcctx_current", "GetCurrent_sens_VCCTX",
     Quantity::unscaled},
    {Channel::currentVccRx, "VCCRX current", "I VCCRX mA", "vccrx_current", "GetCurrent_sens_VCCRX",
     Quantity::unscaled},
    {Channel::temperature, "Temperature", "Temp 0.1C", "temperature", "Get_temperature", Quantity::unscaled},
}};

// One value per channel, in the order of kChannels.
using Readings = std::array<double, kChannels.size()>;

// The board's stored network settings as dotted text.
struct NetworkSettings {
  std::string address;
  std::string mask;
  std::string gateway;
};

// "a.b.c.d" from the two register words that the board stores a network setting in: the word of
// octets a and b and the word of octets c and d, each with the earlier octet in the low byte.
[[nodiscard]] inline std::string dottedTextFromWords(std::uint16_t firstOctets, std::uint16_t lastOctets) {
  const auto octetPair = [](std::uint16_t word) {
    return std::to_string(word & 0xFFU) + '.' + std::to_string(word >> 8U);
  };
  return octetPair(firstOctets) + '.' + octetPair(lastOctets);
}

}  // namespace bravik::cli
