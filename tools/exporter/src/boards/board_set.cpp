#include "boards/board_set.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace bravik::exporter {
namespace {

void stopTogether(const std::vector<std::unique_ptr<BoardPoller>>& pollers) {
  for (const auto& poller : pollers) poller->requestStop();
  for (const auto& poller : pollers) poller->stop();
}

}  // namespace

BoardSet::Change BoardSet::apply(std::vector<BoardConfig> boards) {
  Change change;
  std::map<std::string, Board> old;
  std::vector<std::unique_ptr<BoardPoller>> stopping;
  {
    const std::lock_guard lock(mutex_);
    for (Board& board : boards_) old.emplace(board.config.name, std::move(board));
    boards_.clear();
    for (const BoardConfig& config : boards) {
      const auto found = old.find(config.name);
      if (found != old.end() && found->second.config == config) {
        boards_.push_back(std::move(found->second));
        old.erase(found);
        ++change.kept;
      }
    }
    for (auto& [name, board] : old) {
      stopping.push_back(std::move(board.poller));
      slotInUse_[board.slot] = false;
      ++change.removed;
    }
    changes_->fetch_add(1);
  }
  // The removed boards' series are gone from the next render already; their slots are free once
  // their pollers have stopped.
  stopTogether(stopping);
  {
    const std::lock_guard lock(mutex_);
    std::vector<BoardPoller*> starting;
    std::vector<Board> ordered;
    for (BoardConfig& config : boards) {
      const auto kept =
          std::ranges::find_if(boards_, [&](const Board& board) { return board.config.name == config.name; });
      if (kept != boards_.end()) {
        ordered.push_back(std::move(*kept));
        continue;
      }
      Board board;
      board.slot = static_cast<std::uint16_t>(std::ranges::find(slotInUse_, false) - slotInUse_.begin());
      slotInUse_[board.slot] = true;
      board.config = std::move(config);
      board.state = std::make_shared<BoardState>(board.config.name, changes_);
      board.poller = std::make_unique<BoardPoller>(board.config, board.slot, board.state);
      starting.push_back(board.poller.get());
      ordered.push_back(std::move(board));
      ++change.added;
    }
    boards_ = std::move(ordered);
    changes_->fetch_add(1);
    for (BoardPoller* poller : starting) poller->start();
  }
  return change;
}

std::vector<std::shared_ptr<const BoardState>> BoardSet::states() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<const BoardState>> states;
  states.reserve(boards_.size());
  for (const Board& board : boards_) states.push_back(board.state);
  return states;
}

std::uint64_t BoardSet::version() const { return changes_->load(); }

void BoardSet::stopAll() {
  std::vector<std::unique_ptr<BoardPoller>> stopping;
  {
    const std::lock_guard lock(mutex_);
    for (Board& board : boards_) stopping.push_back(std::move(board.poller));
    boards_.clear();
    slotInUse_.assign(slotInUse_.size(), false);
    changes_->fetch_add(1);
  }
  stopTogether(stopping);
}

}  // namespace bravik::exporter
