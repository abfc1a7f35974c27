// Fuzzes slots side by side: the input is cut into two or three parts, and each part's session
// runs at the same time as the others, on a thread of its own, against a hostile board of its own
// and on a slot of its own lane, over the in-memory sockets. Every session's frames and values are
// held against what its own board sent, so a call that took a frame, a reply or a socket of
// another slot is caught.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "hostile_board/hostile_board.h"
#include "hostile_board/play.h"
#include "hostile_board/timing.h"
#include "link/exchange.h"

namespace {

using namespace bravik::fuzz;

constexpr std::size_t kMostLanes = 3;

// One worker thread per lane, kept for the whole run: starting threads for every input would cost
// more than the input.
class Lanes {
 public:
  Lanes() {
    for (std::uint16_t lane = 0; lane < kMostLanes; ++lane) {
      std::thread([this, lane] { work(lane); }).detach();
    }
  }

  // Plays every part on its own lane, all at once; returns when every one is done.
  void play(const std::vector<std::span<const std::uint8_t>>& parts) {
    std::unique_lock lock(lock_);
    parts_ = parts;
    busy_ = parts.size();
    ++round_;
    wake_.notify_all();
    done_.wait(lock, [this] { return busy_ == 0; });
  }

 private:
  void work(std::uint16_t lane) {
    std::uint64_t played = 0;
    for (;;) {
      std::span<const std::uint8_t> part;
      std::uint16_t count = 0;
      {
        std::unique_lock lock(lock_);
        wake_.wait(lock, [&] { return round_ != played; });
        played = round_;
        if (lane >= parts_.size()) continue;
        part = parts_[lane];
        count = static_cast<std::uint16_t>(parts_.size());
      }
      FuzzedDataProvider input(part.data(), part.size());
      playSession(input, boards_[lane], Lane{lane, count});
      const std::lock_guard lock(lock_);
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::array<HostileBoard, kMostLanes> boards_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::uint64_t round_ = 0;
  std::size_t busy_ = 0;
  std::vector<std::span<const std::uint8_t>> parts_;
};

// Never destroyed: its threads wait for work until the process ends.
Lanes& theLanes() {
  static Lanes* lanes = new Lanes;
  return *lanes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  bravik::link::setReplyWaitForTesting(kReplyWait);
  (void)theLanes();
  return 0;
}

// The first byte chooses two lanes or three; the rest is cut into that many equal parts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t laneCount = 2 + (data[0] & 1u);
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const std::size_t partSize = rest.size() / laneCount;
  std::vector<std::span<const std::uint8_t>> parts;
  for (std::size_t lane = 0; lane < laneCount; ++lane) {
    const bool last = lane + 1 == laneCount;
    parts.push_back(rest.subspan(lane * partSize, last ? std::dynamic_extent : partSize));
  }
  theLanes().play(parts);
  return 0;
}
