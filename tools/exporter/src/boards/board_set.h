// The boards being polled, each with its poller in a library slot of its own, changed as a whole
// by a config reload: a board whose config is unchanged keeps its poller, its connection and its
// counters; a removed one stops and takes its series with it; an added or changed one starts
// afresh in a free slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "config/exporter_config.h"
#include "polling/board_poller.h"
#include "polling/board_state.h"

namespace bravik::exporter {

class BoardSet {
 public:
  struct Change {
    std::size_t added = 0;  // changed boards count as added and removed
    std::size_t removed = 0;
    std::size_t kept = 0;
  };

  BoardSet() = default;
  ~BoardSet() { stopAll(); }
  BoardSet(const BoardSet&) = delete;
  BoardSet& operator=(const BoardSet&) = delete;

  // Makes `boards` (checked by checkBoards: unique names, at most kMostBoards) the polled set.
  // Returns once the removed boards' pollers have stopped and the new ones have started.
  Change apply(std::vector<BoardConfig> boards);

  // Every board's state, in the order of the config.
  [[nodiscard]] std::vector<std::shared_ptr<const BoardState>> states() const;

  // Grows whenever a board publishes a poll or the set changes.
  [[nodiscard]] std::uint64_t version() const;

  // Stops every poller, all asked at once.
  void stopAll();

 private:
  struct Board {
    BoardConfig config;
    std::uint16_t slot = 0;
    std::shared_ptr<BoardState> state;
    std::unique_ptr<BoardPoller> poller;
  };

  mutable std::mutex mutex_;
  std::vector<Board> boards_;
  std::vector<bool> slotInUse_ = std::vector<bool>(kMostBoards, false);
  std::shared_ptr<ChangeCount> changes_ = std::make_shared<ChangeCount>(0);
};

}  // namespace bravik::exporter
