// The board's IPv4 address, subnet mask and gateway, each in two registers of bank 0.
#include <cstring>

#include "Bravik.h"
#include "link/result_flag.h"
#include "netconfig/dotted_address.h"
#include "registers/register_access.h"
#include "registers/register_map.h"

namespace {

using namespace bravik;

using registers::reg::kNetworkBank;
// The readers' area: the text and its NUL.
inline constexpr std::size_t kAddressBufferSize = 15;

struct NetworkSetting {
  std::uint16_t firstWordRegister;   // octets 1 and 2
  std::uint16_t secondWordRegister;  // octets 3 and 4
  bool writesSecondWordFirst;        // the board's order for the two writes
};

namespace reg = registers::reg;
inline constexpr NetworkSetting kIpAddress{reg::kIpAddressFirstWord, reg::kIpAddressSecondWord, false};
inline constexpr NetworkSetting kSubnetMask{reg::kSubnetMaskFirstWord, reg::kSubnetMaskSecondWord, true};
inline constexpr NetworkSetting kGateway{reg::kGatewayFirstWord, reg::kGatewaySecondWord, true};

std::uint8_t writeNetworkSetting(std::uint16_t connIndex, const NetworkSetting& setting,
                                 const char* addressText) noexcept {
  if (addressText == nullptr) return link::kFailure;
  const netconfig::DottedFields fields = netconfig::splitDottedFields(addressText);
  if (fields.count < netconfig::kOctetCount) return link::kFailure;
  const auto& octets = fields.leading;
  const std::uint16_t firstWord = netconfig::packOctetPair(octets[0], octets[1]);
  const std::uint16_t secondWord = netconfig::packOctetPair(octets[2], octets[3]);

  struct Write {
    std::uint16_t reg;
    std::uint16_t word;
  };
  const Write first{setting.firstWordRegister, firstWord};
  const Write second{setting.secondWordRegister, secondWord};
  const Write earlier = setting.writesSecondWordFirst ? second : first;
  const Write later = setting.writesSecondWordFirst ? first : second;

  const link::SlotCall call(connIndex);
  // Both writes go out, as for every operation of two accesses (settings.cpp).
  const bool earlierWritten = registers::writeRegister(call, kNetworkBank, earlier.reg, earlier.word);
  const bool laterWritten = registers::writeRegister(call, kNetworkBank, later.reg, later.word);
  return link::resultFlag(earlierWritten && laterWritten);
}

std::uint8_t readNetworkSetting(std::uint16_t connIndex, const NetworkSetting& setting, char* addressBuffer) noexcept {
  if (addressBuffer == nullptr) return link::kFailure;
  const link::SlotCall call(connIndex);
  const registers::RegisterRead first = registers::readRegister(call, kNetworkBank, setting.firstWordRegister);
  const registers::RegisterRead second = registers::readRegister(call, kNetworkBank, setting.secondWordRegister);
  const netconfig::DottedText text = netconfig::formatDottedAddress(first.word, second.word);
  const std::string_view chars = text.view();
  // A text of 15 characters needs 16 bytes with its NUL: it does not fit, so the reader leaves
  // the empty text rather than a cut address.
  const bool fits = chars.size() < kAddressBufferSize;
  const std::size_t copied = fits ? chars.size() : 0;
  std::memcpy(addressBuffer, chars.data(), copied);
  addressBuffer[copied] = '\0';
  return link::resultFlag(first.succeeded && second.succeeded && fits);
}

}  // namespace

extern "C" {

BRAVIK_API uint8_t ChangeIPConfiguration(uint16_t connIndex, const char* addressText) {
  return writeNetworkSetting(connIndex, kIpAddress, addressText);
}
BRAVIK_API uint8_t SetEthIPMask(uint16_t connIndex, const char* addressText) {
  return writeNetworkSetting(connIndex, kSubnetMask, addressText);
}
BRAVIK_API uint8_t SetEthIPGateway(uint16_t connIndex, const char* addressText) {
  return writeNetworkSetting(connIndex, kGateway, addressText);
}
BRAVIK_API uint8_t readIPConfiguration(uint16_t connIndex, char* addressBuffer) {
  return readNetworkSetting(connIndex, kIpAddress, addressBuffer);
}
BRAVIK_API uint8_t readIPMask(uint16_t connIndex, char* addressBuffer) {
  return readNetworkSetting(connIndex, kSubnetMask, addressBuffer);
}
BRAVIK_API uint8_t readGateway(uint16_t connIndex, char* addressBuffer) {
  return readNetworkSetting(connIndex, kGateway, addressBuffer);
}

}  // extern "C"
