#include "model/board_model.h"

#include <utility>
#include <variant>

namespace bravik::board {
namespace {

constexpr std::uint16_t kEepromByteMask = 0x00FF;
constexpr unsigned kFrequencyHighShift = 16;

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
    {reg::kIpAddressFirstWord, pairWord(192, 168)},  {reg::kIpAddressSecondWord, pairWord(1, 100)},
    {reg::kSubnetMaskFirstWord, pairWord(255, 255)}, {reg::kSubnetMaskSecondWord, pairWord(255, 0)},
    {reg::kGatewayFirstWord, pairWord(192, 168)},    {reg::kGatewaySecondWord, pairWord(1, 1)},
};

// Reply byte 0 of a register reply; the client ignores it.
constexpr std::uint8_t kRegisterReplyKind = wire::kRegisterFrame;

wire::ReplyBytes registerReply(std::uint16_t word) {
  return {kRegisterReplyKind, static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
}

}  // namespace

Bank::Bank(std::uint8_t number, TimePoint start) : eeprom_(number), thermal_(start), start_(start) {}

SupplySettings Bank::supplySettings() const {
  return {.supplyMillivolts = words_[reg::kModuleSupply],
          .noiseAmplitudeMillivolts = words_[reg::kVccNoiseAmplitude],
          .noiseFrequencyHz = static_cast<std::uint32_t>(words_[reg::kVccNoiseFrequencyHigh]) << kFrequencyHighShift |
                              words_[reg::kVccNoiseFrequencyLow]};
}

std::uint16_t Bank::reading(std::uint16_t reg, TimePoint now) {
  if (reg == reg::kTemperature) return temperatureWord(thermal_.celsiusAt(now));
  const RailReadings rails = railReadings(supplySettings(), now - start_);
  switch (reg) {
    case reg::kVoltageVcc: return rails.vcc;
    case reg::kVoltageVccTx: return rails.vccTx;
    case reg::kVoltageVccRx: return rails.vccRx;
    case reg::kVoltageVcc1: return rails.vcc1;
    case reg::kCurrentSense: return rails.currentSense;
    case reg::kCurrentVccTx: return rails.currentVccTx;
    case reg::kCurrentVccRx: return rails.currentVccRx;
    case reg::kCurrentVcc1:
    default:  // only readings come here
      return rails.currentVcc1;
  }
}

ModuleConditions Bank::moduleConditions(TimePoint now) {
  const SupplySettings settings = supplySettings();
  return {.supplyMillivolts = vccMillivolts(settings, now - start_),
          .boardCelsius = thermal_.celsiusAt(now),
          .noiseAmplitudeMillivolts = static_cast<double>(settings.noiseAmplitudeMillivolts),
          .noiseFrequencyHz = static_cast<double>(settings.noiseFrequencyHz)};
}

std::uint16_t Bank::read(std::uint16_t reg, TimePoint now) {
  if (reg == reg::kEepromData) return eeprom_.read(stored(reg::kEepromAddress));
  if (isReading(reg)) return reading(reg, now);
  return stored(reg);
}

std::uint16_t Bank::write(std::uint16_t reg, std::uint16_t word, TimePoint now) {
  if (reg == reg::kEepromData) {
    eeprom_.write(stored(reg::kEepromAddress), static_cast<std::uint8_t>(word & kEepromByteMask));
  } else if (!isReading(reg)) {
    stored(reg) = word;
    if (reg == reg::kModuleSupply) thermal_.setLoad(now, loadWatts(word));
  }
  return read(reg, now);
}

BoardModel::BoardModel(TimePoint start, PluggableModule module) : i2c_(std::move(module)) {
  banks_.reserve(kBankCount);
  for (std::size_t bank = 0; bank < kBankCount; ++bank) banks_.emplace_back(static_cast<std::uint8_t>(bank), start);
  for (const Preset& preset : kNetworkDefaults) banks_[kNetworkBank].write(preset.reg, preset.word, start);
}

wire::ReplyBytes BoardModel::handleRegister(const RegisterRequest& request, TimePoint now) {
  Bank& bank = banks_[request.bank % kBankCount];
  return registerReply(request.write ? bank.write(request.reg, request.word, now) : bank.read(request.reg, now));
}

wire::ReplyBytes BoardModel::handle(const Request& request, TimePoint now) {
  if (const auto* registerRequest = std::get_if<RegisterRequest>(&request))
    return handleRegister(*registerRequest, now);
  if (const auto* i2cRequest = std::get_if<I2cRequest>(&request)) {
    // The module shows what it measures now; a transfer reads one consistent set of values.
    i2c_.module().update(banks_[kModuleBank].moduleConditions(now));
    return i2c_.transfer(*i2cRequest);
  }
  // An unknown frame still gets a reply as long as a register reply, so that no client waits.
  return wire::ReplyBytes(wire::kRegisterReplySize, 0);
}

}  // namespace bravik::board
