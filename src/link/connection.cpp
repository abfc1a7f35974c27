// The exported connection calls: Connect and Disconnect.
#include "Bravik.h"
#include "link/library_lock.h"
#include "link/reply_wait.h"
#include "link/result_flag.h"
#include "link/socket_table.h"
#include "platform/socket_platform.h"

namespace {

using bravik::link::isValidSlot;
namespace platform = bravik::platform;

bool connectSlot(std::uint16_t connIndex, const char* ipText, std::uint16_t tcpPort) noexcept {
  platform::startSockets();
  // A socket that the slot held before is not closed: callers that connect a slot again
  // without Disconnect keep the earlier connection open, as they always have.
  const platform::Socket socket = platform::createTcpSocket();
  bravik::link::storeInSlot(connIndex, socket);
  if (socket == platform::kNoSocket) return false;

  // Text that is no IPv4 address fails here: it is never dialled as the all-ones address.
  const auto address = platform::parseIpv4Address(ipText);
  if (!address) return false;
  if (!platform::bindToAnyLocalAddress(socket)) return false;
  if (!platform::connectTo(socket, *address, tcpPort)) return false;
  return platform::prepareForExchanges(socket, bravik::link::replyWait());
}

}  // namespace

extern "C" {

BRAVIK_API uint8_t Connect(uint16_t connIndex, const char* ipText, uint16_t tcpPort) {
  if (!isValidSlot(connIndex) || ipText == nullptr) return bravik::link::kFailure;
  const bravik::link::LibraryLock lock;
  return bravik::link::resultFlag(connectSlot(connIndex, ipText, tcpPort));
}

BRAVIK_API uint8_t Disconnect(uint16_t connIndex) {
  if (!isValidSlot(connIndex)) return bravik::link::kFailure;
  const bravik::link::LibraryLock lock;
  const platform::Socket socket = bravik::link::socketInSlot(connIndex);
  if (socket == platform::kNoSocket) return bravik::link::kFailure;
  bravik::link::storeInSlot(connIndex, platform::kNoSocket);
  return bravik::link::resultFlag(platform::closeSocket(socket));
}

}  // extern "C"
