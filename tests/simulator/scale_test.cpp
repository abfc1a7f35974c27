// Every slot of the library connected to one simulator at once, each doing its own exchange.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <asio.hpp>

#include "Bravik.h"
#include "running_simulator.h"

namespace bravik::board::test {
namespace {

constexpr std::uint16_t kSlots = 1024;
// Both ends of every connection live in this process, and some to spare for the event loops.
constexpr std::size_t kSocketsNeeded = 2 * kSlots + 64;

// Why this process cannot hold `count` more sockets; nothing when it can.
std::optional<std::string> noRoomForSockets(std::size_t count) {
  asio::io_context context;
  std::vector<asio::ip::tcp::socket> sockets;
  sockets.reserve(count);
  for (std::size_t opened = 0; opened < count; ++opened) {
    asio::error_code error;
    sockets.emplace_back(context).open(asio::ip::tcp::v4(), error);
    if (error) return std::to_string(opened) + " sockets open, then: " + error.message();
  }
  return std::nullopt;
}

struct AllSlotsDisconnected {
  ~AllSlotsDisconnected() {
    for (std::uint16_t slot = 0; slot < kSlots; ++slot) Disconnect(slot);
  }
};

TEST(Scale, AllSlotsConnectedToOneSimulatorAtOnce) {
  if (const auto why = noRoomForSockets(kSocketsNeeded)) GTEST_SKIP() << "no room for the sockets: " << *why;
  RunningSimulator simulator;
  const AllSlotsDisconnected cleanup;
  for (std::uint16_t slot = 0; slot < kSlots; ++slot) ASSERT_EQ(Connect(slot, kLoopback, simulator.port()), 1) << slot;
  ASSERT_TRUE(waitUntil([&] { return simulator.openConnections() == kSlots; }, 20s))
      << simulator.openConnections() << " connections open";

  // Each slot writes a register of its own, then each reads it back: all on one board.
  const auto cellOf = [](std::uint16_t slot) {
    return std::pair{static_cast<std::uint16_t>(slot % 16), static_cast<std::uint16_t>(1000 + slot / 16)};
  };
  for (std::uint16_t slot = 0; slot < kSlots; ++slot) {
    const auto [bank, reg] = cellOf(slot);
    std::uint16_t word = static_cast<std::uint16_t>(slot ^ 0x5A00);
    ASSERT_EQ(AccessBoardRegister(slot, 1, bank, reg, &word), 1) << slot;
  }
  for (std::uint16_t slot = 0; slot < kSlots; ++slot) {
    const auto [bank, reg] = cellOf(static_cast<std::uint16_t>(kSlots - 1 - slot));
    std::uint16_t word = 0;
    ASSERT_EQ(AccessBoardRegister(slot, 0, bank, reg, &word), 1) << slot;
    EXPECT_EQ(word, (kSlots - 1 - slot) ^ 0x5A00) << slot;
  }
  for (std::uint16_t slot = 0; slot < kSlots; ++slot) EXPECT_EQ(Disconnect(slot), 1);
  EXPECT_TRUE(waitUntil([&] { return simulator.openConnections() == 0; }, 20s));
}

}  // namespace
}  // namespace bravik::board::test
