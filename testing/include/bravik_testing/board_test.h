// A test with a fake board connected in one slot of the library.
#pragma once

#include <gtest/gtest.h>

#include "Bravik.h"
#include "bravik_testing/fake_board.h"

namespace bravik::test {

inline constexpr const char* kLoopback = "127.0.0.1";

class BoardTest : public ::testing::Test {
 protected:
  static constexpr std::uint16_t kSlot = 7;

  void SetUp() override {
    ASSERT_EQ(Connect(kSlot, kLoopback, board.port()), 1);
    ASSERT_TRUE(board.waitForConnections(1));
  }
  void TearDown() override { Disconnect(kSlot); }

  // The request with this number, counted from 0 since the board started.
  RequestBytes request(std::size_t number) const {
    const auto all = board.requests();
    EXPECT_LT(number, all.size());
    return number < all.size() ? all[number].bytes : RequestBytes{};
  }
  RequestBytes lastRequest() const { return request(board.requestCount() - 1); }

  FakeBoard board;
};

}  // namespace bravik::test
