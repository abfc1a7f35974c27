#include "wire/request.h"

#include <algorithm>

namespace bravik::board {
namespace {

RegisterRequest decodeRegister(const wire::RequestBytes& bytes) {
  const std::uint16_t address = protocol::wordAt(bytes, protocol::kAddressWordOffset);
  RegisterRequest request;
  request.write = (address & protocol::kWriteBit) != 0;
  request.bank = static_cast<std::uint8_t>((address >> protocol::kBankShift) & protocol::kBankMask);
  request.reg = static_cast<std::uint16_t>(address & protocol::kRegisterMask);
  if (request.write) request.word = protocol::wordAt(bytes, protocol::kDataWordOffset);
  return request;
}

I2cRequest decodeI2c(const wire::RequestBytes& bytes) {
  I2cRequest request;
  request.read = bytes[protocol::kDirectionOffset] != protocol::kDirectionWrite;
  request.count = bytes[protocol::kCountOffset];
  request.countAgain = bytes[protocol::kCountAgainOffset];
  request.header = bytes[protocol::kHeaderOffset];
  request.opening = bytes[protocol::kOpeningOffset];
  request.closing = bytes[protocol::kClosingOffset];
  request.prefix = bytes[protocol::kPrefixOffset];
  if (!request.read) {
    // A count beyond what the frame holds takes what is there.
    const std::size_t length = std::min<std::size_t>(request.count, wire::kI2cMaxWriteData);
    request.data = std::span<const std::uint8_t>(bytes).subspan(protocol::kDataOffset, length);
  }
  return request;
}

}  // namespace

Request decodeRequest(const wire::RequestBytes& bytes) {
  switch (bytes[protocol::kCommandOffset]) {
    case protocol::kRegisterCommand: return decodeRegister(bytes);
    case protocol::kI2cCommand: return decodeI2c(bytes);
    default: return UnknownRequest{bytes[protocol::kCommandOffset]};
  }
}

}  // namespace bravik::board
