#include "board/board_readings.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "Bravik.h"
#include "model/readings.h"

namespace bravik::cli {
namespace {

using ReadingFunction = std::uint8_t (*)(std::uint16_t, std::uint8_t, double*);
using AddressReader = std::uint8_t (*)(std::uint16_t, char*);

ReadingFunction readingFunction(Channel channel) {
  switch (channel) {
    case Channel::vcc: return Get_VCC;
    case Channel::vcc1: return Get_VCC1;
    case Channel::vccTx: return Get_VCCTX;
    case Channel::vccRx: return Get_VCCRX;
    case Channel::currentSense: return GetCurrent_sens;
    case Channel::currentVcc1: return GetCurrent_sens_VCC1;
    case Channel::currentVccTx: return GetCurrent_sens_VCCTX;
    case Channel::currentVccRx: return GetCurrent_sens_VCCRX;
    case Channel::temperature: return Get_temperature;
  }
  return Get_VCC;  // not reached: every channel is named above
}

// The readers write at most 15 bytes with the NUL.
constexpr std::size_t kAddressTextCapacity = 16;
constexpr std::uint8_t kNetworkBank = 0;
constexpr std::uint16_t kReadAccess = 0;
constexpr std::uint8_t kSuccess = 1;

struct NetworkSetting {
  std::string_view operation;
  AddressReader reader;
  std::uint16_t firstOctetsRegister;  // octets 1 and 2
  std::uint16_t lastOctetsRegister;   // octets 3 and 4
};

const std::array<NetworkSetting, 3> kNetworkSettings = {{
    {"readIPConfiguration", readIPConfiguration, 4, 3},
    {"readIPMask", readIPMask, 6, 5},
    {"readGateway", readGateway, 8, 7},
}};

// The readers cannot give a text of 16 bytes (such as the mask 255.255.255.128) and fail on
// it; the two register words then still tell the setting.
std::string readNetworkSetting(const ConnectedSlot& slot, const NetworkSetting& setting) {
  std::array<char, kAddressTextCapacity> text{};
  if (setting.reader(slot.number(), text.data()) == kSuccess) return text.data();
  std::uint16_t firstOctets = 0;
  std::uint16_t lastOctets = 0;
  const bool wordsRead = AccessBoardRegister(slot.number(), kReadAccess, kNetworkBank, setting.firstOctetsRegister,
                                             &firstOctets) == kSuccess &&
                         AccessBoardRegister(slot.number(), kReadAccess, kNetworkBank, setting.lastOctetsRegister,
                                             &lastOctets) == kSuccess;
  slot.require(wordsRead ? kSuccess : 0, setting.operation);
  return dottedTextFromWords(firstOctets, lastOctets);
}

// Reads every reading into `readings`, counting them in `completed`; false when `stopRequested`
// said so first.
bool readEachReading(const ConnectedSlot& slot, std::uint8_t bank, bool (*stopRequested)(), Readings& readings,
                     std::size_t& completed) {
  completed = 0;
  for (std::size_t index = 0; index < kChannels.size(); ++index) {
    if (stopRequested()) return false;
    const ChannelInfo& channel = kChannels[index];
    std::uint8_t result = 0;
    {
      const WaitScope wait(slot.waitNotice(), std::string(channel.operation));
      result = readingFunction(channel.channel)(slot.number(), bank, &readings[index]);
    }
    slot.require(result, channel.operation);
    completed = index + 1;
  }
  return true;
}

bool neverStop() { return false; }

}  // namespace

std::optional<Readings> readReadingsUnless(const ConnectedSlot& slot, std::uint8_t bank, bool (*stopRequested)()) {
  Readings readings{};
  std::size_t completed = 0;
  if (!readEachReading(slot, bank, stopRequested, readings, completed)) return std::nullopt;
  return readings;
}

void readReadingsInto(const ConnectedSlot& slot, std::uint8_t bank, Readings& readings, std::size_t& completed) {
  readEachReading(slot, bank, neverStop, readings, completed);
}

Readings readReadings(const ConnectedSlot& slot, std::uint8_t bank) {
  return *readReadingsUnless(slot, bank, neverStop);
}

std::uint16_t readPortSetting(const ConnectedSlot& slot, std::uint8_t bank) {
  std::uint16_t port = 0;
  slot.require(GetPort(slot.number(), bank, &port), "GetPort");
  return port;
}

void readNetworkSettingsInto(const ConnectedSlot& slot, NetworkSettings& settings, std::size_t& completed) {
  completed = 0;
  std::string* const fields[] = {&settings.address, &settings.mask, &settings.gateway};
  for (std::size_t index = 0; index < kNetworkSettings.size(); ++index) {
    *fields[index] = readNetworkSetting(slot, kNetworkSettings[index]);
    completed = index + 1;
  }
}

NetworkSettings readNetworkSettings(const ConnectedSlot& slot) {
  NetworkSettings settings;
  std::size_t completed = 0;
  readNetworkSettingsInto(slot, settings, completed);
  return settings;
}

}  // namespace bravik::cli
