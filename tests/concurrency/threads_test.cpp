// Several threads, each with its own slot and its own simulated board, run every kind of call at
// once. Each board keeps what it is told, so every value read back must be the one that its own
// thread wrote: a frame or a reply mixed up between threads shows as a wrong value.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Bravik.h"
#include "bravik_version.h"
#include "running_simulator.h"

namespace bravik::test {
namespace {

constexpr int kThreads = 6;
constexpr int kRounds = 150;
constexpr std::uint8_t kMemoryDevice = 0xA0;

// One thread's work; returns the number of wrong results.
int hammer(std::uint16_t slot, std::uint16_t port) {
  int wrong = 0;
  auto expect = [&](bool right) { wrong += right ? 0 : 1; };
  if (Connect(slot, "127.0.0.1", port) != 1) return kRounds;
  for (int round = 0; round < kRounds; ++round) {
    const auto tag = static_cast<std::uint16_t>(slot * 1000 + round);
    const auto bank = static_cast<std::uint8_t>(round % 16);

    std::uint16_t word = tag;
    expect(AccessBoardRegister(slot, 1, bank, 300, &word) == 1);
    word = 0;
    expect(AccessBoardRegister(slot, 0, bank, 300, &word) == 1 && word == tag);

    std::uint16_t setting = 0;
    expect(SetPort(slot, bank, tag) == 1);
    expect(GetPort(slot, bank, &setting) == 1 && setting == tag);

    const auto byte = static_cast<std::uint8_t>(tag);
    std::uint8_t stored = 0;
    expect(EEPROM_Write(slot, bank, static_cast<std::uint16_t>(round), byte) == 1);
    expect(EEPROM_Read(slot, bank, static_cast<std::uint16_t>(round), &stored) == 1 && stored == byte);

    std::array<std::uint8_t, 40> data{};
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(tag + i);
    std::array<std::uint8_t, 40> back{};
    expect(I2C_Write(slot, 0x10, kMemoryDevice, data.data(), data.size(), 1, 1) == 1);
    expect(I2C_Read(slot, 0x10, kMemoryDevice, back.size(), back.data(), 1, 1) == 1 && back == data);

    char text[16];
    std::snprintf(text, sizeof text, "10.%d.%d.%d", slot, round % 250, bank);
    char read[15];
    expect(ChangeIPConfiguration(slot, text) == 1);
    expect(readIPConfiguration(slot, read) == 1 && std::strcmp(read, text) == 0);

    double volts = 0;
    expect(Get_VCC(slot, bank, &volts) == 1 && volts >= 0.0);
    expect(GetAPIRev() == kInterfaceRevision);
  }
  expect(Disconnect(slot) == 1);
  return wrong;
}

TEST(Threads, EachThreadSeesOnlyItsOwnBoard) {
  std::vector<std::unique_ptr<board::test::RunningSimulator>> boards;
  for (int i = 0; i < kThreads; ++i) boards.push_back(std::make_unique<board::test::RunningSimulator>());
  std::array<std::atomic<int>, kThreads> wrong{};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      wrong[static_cast<std::size_t>(i)] =
          hammer(static_cast<std::uint16_t>(100 + i), boards[static_cast<std::size_t>(i)]->port());
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(wrong[static_cast<std::size_t>(i)], 0) << "thread " << i;
}

}  // namespace
}  // namespace bravik::test
