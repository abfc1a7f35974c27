#include "link/socket_table.h"

#include <array>

namespace bravik::link {
namespace {

constexpr std::array<platform::Socket, kSlotCount> emptyTable() noexcept {
  std::array<platform::Socket, kSlotCount> table{};
  table.fill(platform::kNoSocket);
  return table;
}

// Constant-initialised: every slot is empty before any code of the process runs.
constinit std::array<platform::Socket, kSlotCount> socketTable = emptyTable();

}  // namespace

platform::Socket socketInSlot(std::uint16_t connIndex) noexcept {
  return isValidSlot(connIndex) ? socketTable[connIndex] : platform::kNoSocket;
}

void storeInSlot(std::uint16_t connIndex, platform::Socket socket) noexcept { socketTable[connIndex] = socket; }

}  // namespace bravik::link
