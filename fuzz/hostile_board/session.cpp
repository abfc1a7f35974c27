#include "hostile_board/session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "Bravik.h"
#include "hostile_board/timing.h"
#include "link/slots.h"
#include "platform/socket_platform.h"
#include "support/oracle.h"

namespace bravik::fuzz {
namespace {

constexpr std::uint16_t kSlotCount = 1024;
constexpr int kOtherTargets = 16;  // one draw in this many names an empty slot, one an index out of range

constexpr int kShortSendOdds = 8;  // where the board can, one call in this many has its sends cut short

// The most bytes one send of the library may move during a call; 0 for any.
std::size_t drawSendLimit(FuzzedDataProvider& input) {
  if (input.ConsumeIntegralInRange(1, kShortSendOdds) != 1) return 0;
  return input.ConsumeIntegralInRange<std::size_t>(1, kRequestSize - 1);
}

constexpr int kFullSendPathOdds = 8;  // where the board can, one call in this many meets a full send path

// How long, from the call's start, the board reads nothing, so that the library's first send
// waits for room: at most a little less than the reply wait, so that the request still goes out.
std::chrono::milliseconds drawSendStall(FuzzedDataProvider& input) {
  if (input.ConsumeIntegralInRange(1, kFullSendPathOdds) != 1) return std::chrono::milliseconds{0};
  const auto longest = std::max<std::chrono::milliseconds::rep>(kReplyWait.count() - 100, 1);
  return std::chrono::milliseconds{input.ConsumeIntegralInRange<std::chrono::milliseconds::rep>(1, longest)};
}

bool framesMatch(const std::vector<ExchangeRecord>& exchanges, const std::vector<ExpectedRequest>& requests) {
  for (std::size_t at = 0; at < exchanges.size(); ++at) {
    if (!requests[at].matches(exchanges[at].frame)) return false;
  }
  return true;
}

std::string hexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  char hex[4];
  for (const std::uint8_t byte : bytes) {
    (void)std::snprintf(hex, sizeof hex, " %02x", byte);
    text += hex;
  }
  return text;
}

// With BRAVIK_FUZZ_TRACE set, every call's requests and replies go to standard error: the way
// to read what a reproducer does. A call that breaks an oracle is shown in any case.
void trace(std::uint16_t index, std::uint8_t flag, std::chrono::nanoseconds took, const CallRecord& record,
           bool always = false) {
  static const bool enabled = std::getenv("BRAVIK_FUZZ_TRACE") != nullptr;  // NOLINT(concurrency-mt-unsafe)
  if (!enabled && !always) return;
  constexpr std::size_t kShownRequestBytes = 10;
  std::string text = "call on slot " + std::to_string(index) + ": flag " + std::to_string(flag) + " after " +
                     std::to_string(std::chrono::duration<double, std::milli>(took).count()) + " ms" +
                     (record.closed ? ", board closed" : "") + (record.reset ? " by reset" : "") + "\n";
  for (const ExchangeRecord& exchange : record.exchanges) {
    text += "  request" + hexBytes(std::span(exchange.frame).first(kShownRequestBytes)) + " | reply " +
            std::to_string(exchange.sent.size()) + " bytes (" + std::to_string(exchange.sentWhileCallRan) +
            " while the call ran, " + (exchange.completeInTime ? "complete in time" : "not complete in time") + ", " +
            (exchange.onlyInTime ? "all in time" : "some late") + "):" + hexBytes(exchange.sent) + "\n";
  }
  (void)std::fputs(text.c_str(), stderr);
}

// The drawn slot, moved into the lane.
std::uint16_t slotInLane(std::uint16_t drawn, Lane lane) {
  const auto slot = static_cast<std::uint16_t>(drawn - drawn % lane.count + lane.index);
  return slot < kSlotCount ? slot : static_cast<std::uint16_t>(slot - lane.count);
}

}  // namespace

Session::Session(FuzzedDataProvider& input, HostileBoard& board, Lane lane)
    : input_(input),
      board_(board),
      lane_(lane),
      slot_(slotInLane(input.ConsumeIntegralInRange<std::uint16_t>(0, kSlotCount - 1), lane)) {
  // Late pieces cost real time on loopback: boards of fixed sizes are played in memory only.
  constexpr int kFixedSizeOdds = 3;
  constexpr std::size_t kMostPad = 8;
  if (board_.injectsFaults() && input_.ConsumeIntegralInRange(1, kFixedSizeOdds) == 1) {
    FixedSizes sizes;
    sizes.registerReadPad = input_.ConsumeIntegralInRange<std::size_t>(0, kMostPad);
    sizes.registerWriteSize = input_.ConsumeBool() ? 1 : protocol::kReadReplyBytes + sizes.registerReadPad;
    sizes.i2cReadPad = input_.ConsumeIntegralInRange<std::size_t>(0, kMostPad);
    sizes.i2cWritesOfOneByte = input_.ConsumeBool();
    fixedSizes_ = sizes;
  }
}

std::size_t Session::fixedSizeOf(const ExpectedRequest& request) const {
  if (request.sizeKey == kRegisterReadKey) return protocol::kReadReplyBytes + fixedSizes_->registerReadPad;
  if (request.sizeKey == kRegisterWriteKey) return fixedSizes_->registerWriteSize;
  if (request.sizeKey < kI2cWriteKeys) return request.wholeSize + fixedSizes_->i2cReadPad;
  return fixedSizes_->i2cWritesOfOneByte ? 1 : request.wholeSize;
}

Session::~Session() {
  // Every input leaves every slot empty, so that inputs do not depend on each other.
  if (holds_ != SlotHolds::nothing) {
    const std::uint8_t closed = Disconnect(slot_);
    require(closed == 1, "Disconnect of a slot that holds a socket gives 1");
  }
}

void Session::setHolds(SlotHolds holds) noexcept {
  holds_ = holds;
  sizeLearned_.clear();
  framed_ = true;
  shownSizes_.clear();
  sizesChanged_ = false;
  boardClosed_ = false;
  boardReset_ = false;
}

std::uint16_t Session::emptySlot() const noexcept {
  const int next = slot_ + lane_.count;
  return static_cast<std::uint16_t>(next < kSlotCount ? next : lane_.index);
}

std::uint16_t Session::pickIndex() {
  switch (input_.ConsumeIntegralInRange(1, kOtherTargets)) {
    case 1: return emptySlot();
    case 2: return input_.ConsumeIntegralInRange<std::uint16_t>(kSlotCount, UINT16_MAX);
    default: return slot_;
  }
}

CallOutcome Session::run(std::uint16_t index, const std::vector<ExpectedRequest>& requests,
                         std::chrono::milliseconds pauses, const std::function<std::uint8_t()>& call, Success success) {
  const bool toBoard = index == slot_ && holds_ == SlotHolds::boardLink;
  const bool open = toBoard && !boardClosed_;
  const bool framesArrive = toBoard && !boardReset_;

  const bool framedBefore = framed_;
  CallPlan plan;
  bool anyLate = false;
  if (framesArrive) {
    for (const ExpectedRequest& request : requests) {
      if (!fixedSizes_) {
        plan.replies.push_back(makeReplyPlan(input_, request.needed, request.wholeSize, framed_));
        continue;
      }
      if (sizeLearned_.size() <= request.sizeKey) sizeLearned_.resize(request.sizeKey + 1, false);
      plan.replies.push_back(
          makeFixedSizeReplyPlan(input_, request.needed, fixedSizeOf(request), !sizeLearned_[request.sizeKey]));
      anyLate = anyLate || plan.replies.back().late;
    }
  }
  if (toBoard && board_.injectsFaults()) {
    plan.faults.sendLimit = drawSendLimit(input_);
    plan.faults.sendStall = drawSendStall(input_);
  }
  CallOutcome outcome;
  platform::Clock::duration took{};
  outcome.record = board_.serve(std::move(plan), [&] {
    const platform::Deadline start = platform::now();
    outcome.flag = call();
    took = platform::now() - start;
  });
  const CallRecord& record = outcome.record;
  trace(index, outcome.flag, took, record);
  const auto require = [&](bool holds, const char* what) {
    if (!holds) trace(index, outcome.flag, took, record, true);
    fuzz::require(holds, what);
  };
  if (toBoard) {
    require(board_.repliesReachedLibrary(bravik::link::socketInSlot(slot_), record.bytesSentOnLink),
            "every reply byte has reached the library before its next call");
  }

  require(record.strayFrames == 0, "no request goes out while no call runs");
  require(outcome.flag <= 1, "a result flag is 0 or 1");
  if (!framesArrive) {
    require(record.exchanges.empty(), "a call on a slot without a board connection sends nothing");
  } else if (record.reset) {
    require(record.exchanges.size() <= requests.size() && framesMatch(record.exchanges, requests),
            "each request frame holds what the interface says, in order");
  } else {
    require(record.exchanges.size() == requests.size(), "a call sends exactly its request frames");
    require(framesMatch(record.exchanges, requests), "each request frame holds what the interface says, in order");
  }
  if (!open && !requests.empty()) require(outcome.flag == 0, "a call without a live board connection gives 0");

  require(took <= requests.size() * kReplyWait + pauses + kCallSlack, "no call waits longer than its reply waits");
  require(took >= pauses, "an I2C write pauses after every full segment");

  if (record.closed) boardClosed_ = true;
  if (record.reset) boardReset_ = true;
  if (!open) return outcome;
  // A board that sent a reply of another size, or late, or whose call failed, may have taught the
  // library another size or left it a late piece: from then on its replies are not cut after the
  // needed bytes.
  for (std::size_t at = 0; at < record.exchanges.size(); ++at) {
    const ExchangeRecord& exchange = record.exchanges[at];
    framed_ = framed_ && at < requests.size() && exchange.sent.size() == requests[at].wholeSize && exchange.onlyInTime;
  }
  framed_ = framed_ && !record.closed && (requests.empty() || outcome.flag == 1);

  const auto& exchanges = record.exchanges;
  for (std::size_t at = 0; at < exchanges.size() && at < requests.size(); ++at) {
    const std::size_t size = exchanges[at].sent.size();
    if (size == 0) continue;
    const auto [shown, first] = shownSizes_.try_emplace(requests[at].sizeKey, size);
    sizesChanged_ = sizesChanged_ || (!first && shown->second != size);
  }
  outcome.certain = !sizesChanged_ && std::all_of(exchanges.begin(), exchanges.end() - (exchanges.empty() ? 0 : 1),
                                                  [](const ExchangeRecord& exchange) { return exchange.onlyInTime; });
  if (fixedSizes_) {
    // Every reply is whole and of its size: each exchange's bytes are the board's reply to it,
    // however late pieces of earlier ones came, and a success must decode them.
    outcome.certain = true;
    if (outcome.flag == 1) {
      for (const ExpectedRequest& request : requests) sizeLearned_[request.sizeKey] = true;
    }
  }
  if (outcome.certain && outcome.flag == 1) {
    for (std::size_t at = 0; at < exchanges.size(); ++at) {
      require(exchanges[at].sent.size() >= requests[at].needed, "a success needs every reply complete");
    }
  }
  if (!record.closed) {
    bool anyUnanswered = false;
    for (std::size_t at = 0; at < exchanges.size(); ++at) {
      anyUnanswered = anyUnanswered || exchanges[at].sentWhileCallRan < requests[at].needed;
    }
    // Unless a board that changed its sizes left a tail that was taken as the reply.
    if (anyUnanswered && !sizesChanged_) {
      require(took >= kReplyWait - kClockTolerance, "a request left unanswered is waited for the whole reply wait");
    }
  }
  // A late or held-back piece may fail its call: a reply short of its size when the library stops
  // waiting. So may a reply of another size than the connection has learned for its kind and
  // count: only a board that has kept to the sizes its frames give, or one of fixed sizes, whose
  // every reply came whole in time, can be held to success.
  bool keptSizes = fixedSizes_.has_value() || framedBefore;
  for (std::size_t at = 0; at < exchanges.size() && at < requests.size(); ++at) {
    keptSizes =
        keptSizes && exchanges[at].onlyInTime && (fixedSizes_ || exchanges[at].sent.size() == requests[at].wholeSize);
  }
  outcome.answered = outcome.certain && keptSizes && !anyLate && !record.closed && !requests.empty() &&
                     exchanges.size() == requests.size() &&
                     std::all_of(exchanges.begin(), exchanges.end(),
                                 [](const ExchangeRecord& exchange) { return exchange.completeInTime; });
  if (outcome.answered && success == Success::followsReplies) {
    require(outcome.flag == 1, "a call whose every request was answered in time gives 1");
  }
  return outcome;
}

}  // namespace bravik::fuzz
