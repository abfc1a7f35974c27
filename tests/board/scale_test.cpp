// Every slot of the library connected to one simulator at once, each doing its own exchange.
#include <gtest/gtest.h>

#include <cstdint>

#include "Bravik.h"
#include "open_file_limit.h"
#include "running_simulator.h"

namespace bravik::board::test {
namespace {

constexpr std::uint16_t kSlots = 1024;
// Both ends of every connection live in this process, plus what it holds already.
constexpr std::size_t kDescriptorsNeeded = 2 * kSlots + 64;

struct AllSlotsDisconnected {
  ~AllSlotsDisconnected() {
    for (std::uint16_t slot = 0; slot < kSlots; ++slot) Disconnect(slot);
  }
};

TEST(Scale, AllSlotsConnectedToOneSimulatorAtOnce) {
  std::string why;
  if (!raiseOpenFileLimit(kDescriptorsNeeded, why)) GTEST_SKIP() << "not enough descriptors: " << why;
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
