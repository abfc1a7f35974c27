#include "wire/request.h"

#include <algorithm>

namespace bravik::board {
namespace {

RegisterRequest decodeRegister(const wire::RequestBytes& bytes) {
  const std::uint16_t address = wire::wordAt(bytes, wire::kAddressWordOffset);
  RegisterRequest request;
  request.write = (address & wire::kWriteBit) != 0;
  request.bank = static_cast<std::uint8_t>((address >> wire::kBankShift) & wire::kBankMask);
  request.reg = static_cast<std::uint16_t>(address & wire::kRegisterMask);
  if (request.write) request.word = wire::wordAt(bytes, wire::kDataWordOffset);
  return request;
}

I2cRequest decodeI2c(const wire::RequestBytes& bytes) {
  I2cRequest request;
  request.read = bytes[wire::kI2cDirectionOffset] != wire::kI2cDirectionWrite;
  request.count = bytes[wire::kI2cCountOffset];
  request.countAgain = bytes[wire::kI2cCountAgainOffset];
  request.header = bytes[wire::kI2cHeaderOffset];
  request.opening = bytes[wire::kI2cOpeningOffset];
  request.closing = bytes[wire::kI2cClosingOffset];
  request.prefix = bytes[wire::kI2cPrefixOffset];
  if (!request.read) {
    // A count beyond what the frame holds takes what is there.
    const std::size_t length = std::min<std::size_t>(request.count, wire::kI2cMaxWriteData);
    request.data = std::span<const std::uint8_t>(bytes).subspan(wire::kI2cDataOffset, length);
  }
  return request;
}

}  // namespace

Request decodeRequest(const wire::RequestBytes& bytes) {
  switch (bytes[wire::kKindOffset]) {
    case wire::kRegisterFrame: return decodeRegister(bytes);
    case wire::kI2cFrame: return decodeI2c(bytes);
    default: return UnknownRequest{bytes[wire::kKindOffset]};
  }
}

}  // namespace bravik::board
