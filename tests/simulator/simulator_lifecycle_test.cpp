// Starting, running and stopping a simulator, as tools that embed it do.
#include <gtest/gtest.h>

#include <optional>
#include <system_error>
#include <thread>

#include "raw_client.h"
#include "running_simulator.h"
#include "test_frames.h"

namespace bravik::board::test {
namespace {

TEST(SimulatorLifecycle, StartThrowsWhenTheAddressCannotBeHad) {
  const RunningSimulator first;
  SimulatorOptions samePort;
  samePort.port = first.port();
  Simulator second(samePort);
  EXPECT_THROW(second.start(), std::system_error) << "the port is taken";

  SimulatorOptions badAddress;
  badAddress.listenAddress = "not an address";
  Simulator third(badAddress);
  EXPECT_THROW(third.start(), std::system_error);
}

TEST(SimulatorLifecycle, RunEndsWhenStoppedFromAnotherThread) {
  Simulator simulator;
  simulator.start();
  ASSERT_NE(simulator.port(), 0);
  std::thread loop([&] { simulator.run(); });
  {
    RawClient client(simulator.port());
    EXPECT_EQ(client.exchange(registerRead(0, 4), 3).size(), 3U) << "run() serves";
  }
  simulator.stop();
  simulator.stop();  // more than once is fine
  loop.join();
}

TEST(SimulatorLifecycle, DestructionClosesEveryConnection) {
  std::optional<RunningSimulator> simulator(std::in_place);
  RawClient client(simulator->port());
  ASSERT_EQ(client.exchange(registerRead(0, 4), 3).size(), 3U);
  simulator.reset();
  EXPECT_TRUE(client.closedByPeer());
}

}  // namespace
}  // namespace bravik::board::test
