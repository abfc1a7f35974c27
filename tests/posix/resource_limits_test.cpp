// Descriptor limits and leaks, on systems where descriptors can be limited and counted.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

#include "Bravik.h"
#include "bravik_testing/fake_board.h"

namespace bravik::test {
namespace {

constexpr const char* kLoopback = "127.0.0.1";

std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Sets the soft limit on open descriptors for the life of the object.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit changed = saved_;
    changed.rlim_cur = std::min(soft, saved_.rlim_max);
    applied_ = setrlimit(RLIMIT_NOFILE, &changed) == 0 ? changed.rlim_cur : saved_.rlim_cur;
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;
  [[nodiscard]] rlim_t applied() const { return applied_; }

 private:
  rlimit saved_{};
  rlim_t applied_ = 0;
};

TEST(ResourceLimits, ConnectFailsCleanlyWhenNoDescriptorIsLeft) {
  FakeBoard board;
  {
    // A new descriptor takes the lowest free number, and the limit bounds that number.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    const DescriptorLimit limit(static_cast<rlim_t>(lowestFree));
    EXPECT_EQ(Connect(50, kLoopback, board.port()), 0);
    EXPECT_EQ(Disconnect(50), 0) << "the slot holds no socket";
  }
  ASSERT_EQ(Connect(50, kLoopback, board.port()), 1);
  std::uint16_t word = 0;
  EXPECT_EQ(AccessBoardRegister(50, 0, 0, 1, &word), 1);
  EXPECT_EQ(Disconnect(50), 1);
}

TEST(ResourceLimits, AllSlotsConnectedAtOnce) {
  constexpr std::uint16_t kSlots = 1024;
  // Both ends of every connection live in this process.
  const DescriptorLimit limit(2 * kSlots + 256);
  if (limit.applied() < 2 * kSlots + 64) GTEST_SKIP() << "the hard descriptor limit is too low";
  FakeBoard board;
  for (std::uint16_t slot = 0; slot < kSlots; ++slot) ASSERT_EQ(Connect(slot, kLoopback, board.port()), 1) << slot;
  ASSERT_TRUE(board.waitForConnections(kSlots));
  int wrong = 0;
  for (std::uint16_t slot = 0; slot < kSlots; ++slot) {
    std::uint16_t word = 1;
    if (AccessBoardRegister(slot, 0, 0, 1, &word) != 1 || word != 0) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  for (std::uint16_t slot = 0; slot < kSlots; ++slot) EXPECT_EQ(Disconnect(slot), 1);
}

TEST(ResourceLimits, ConnectDisconnectCyclesLeaveNoDescriptorBehind) {
  FakeBoard board;
  const RefusingPort refusing;
  const std::uint16_t refused = refusing.port();
  // One cycle first, so that everything the process sets up once is already there.
  ASSERT_EQ(Connect(60, kLoopback, board.port()), 1);
  ASSERT_EQ(Disconnect(60), 1);
  ASSERT_TRUE(board.waitForClosedConnections(1));
  const std::size_t before = openDescriptors();

  constexpr std::size_t kCycles = 200;
  for (std::size_t cycle = 0; cycle < kCycles; ++cycle) {
    ASSERT_EQ(Connect(60, kLoopback, board.port()), 1);
    std::uint16_t word = 0;
    ASSERT_EQ(AccessBoardRegister(60, 0, 0, 1, &word), 1);
    ASSERT_EQ(Disconnect(60), 1);
    ASSERT_EQ(Connect(61, kLoopback, refused), 0);
    ASSERT_EQ(Disconnect(61), 1);
  }
  ASSERT_TRUE(board.waitForClosedConnections(kCycles + 1));
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace bravik::test
