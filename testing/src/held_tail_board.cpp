#include "bravik_testing/held_tail_board.h"

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Bravik.h"
#include "bravik_protocol/board_protocol.h"

namespace bravik::test {

using asio::ip::tcp;
namespace proto = protocol;
using protocol::RequestBytes;

namespace {

constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);
constexpr auto kLongestHold = std::chrono::milliseconds{10};

// One connection's board state.
struct BoardState {
  std::map<std::uint16_t, std::uint16_t> registers;  // by address word without the write bit
  std::array<std::uint8_t, proto::kLongestTransfer> i2c{};
};

// What decides a reply's size: a register read or write, or an I2C transfer's direction and count.
std::uint32_t sizeKeyOf(const RequestBytes& request) {
  if (request[proto::kCommandOffset] == proto::kRegisterCommand) {
    return (proto::wordAt(request, proto::kAddressWordOffset) & proto::kWriteBit) != 0 ? 1U : 0U;
  }
  return 2U + request[proto::kDirectionOffset] * 256U + request[proto::kCountOffset];
}

std::vector<std::uint8_t> answer(BoardState& state, const RequestBytes& request) {
  if (request[proto::kCommandOffset] == proto::kRegisterCommand) {
    const std::uint16_t address = proto::wordAt(request, proto::kAddressWordOffset);
    const auto key = static_cast<std::uint16_t>(address & proto::kAddressFieldsMask);
    if ((address & proto::kWriteBit) != 0) state.registers[key] = proto::wordAt(request, proto::kDataWordOffset);
    const std::uint16_t word = state.registers[key];
    return {proto::kRegisterCommand, static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)};
  }
  const std::size_t count = request[proto::kCountOffset];
  if (request[proto::kDirectionOffset] == proto::kDirectionWrite) {
    std::copy_n(request.begin() + proto::kDataOffset, count, state.i2c.begin());
    return std::vector<std::uint8_t>(std::max<std::size_t>(count, 1), 0x01);
  }
  std::vector<std::uint8_t> reply(std::max<std::size_t>(count, 1), 0);
  std::copy_n(state.i2c.begin(), count, reply.begin());
  return reply;
}

asio::awaitable<void> serve(tcp::socket socket) {
  using namespace asio::experimental::awaitable_operators;
  BoardState state;
  std::set<std::uint32_t> sizesShown;
  RequestBytes request{};
  for (;;) {
    const auto [readError, count] = co_await asio::async_read(socket, asio::buffer(request), kNoThrow);
    if (readError || count != request.size()) co_return;
    const std::vector<std::uint8_t> reply = answer(state, request);
    if (sizesShown.insert(sizeKeyOf(request)).second) {
      const auto [error, written] = co_await asio::async_write(socket, asio::buffer(reply), kNoThrow);
      if (error) co_return;
      continue;
    }
    const std::size_t head = reply.size() - 1;
    if (head != 0) {
      const auto [error, written] = co_await asio::async_write(socket, asio::buffer(reply.data(), head), kNoThrow);
      if (error) co_return;
    }
    // The tail waits for the next request or for the longest hold, whichever comes first.
    asio::steady_timer hold(co_await asio::this_coro::executor, kLongestHold);
    co_await (hold.async_wait(kNoThrow) || socket.async_wait(tcp::socket::wait_read, kNoThrow));
    const auto [error, written] = co_await asio::async_write(socket, asio::buffer(reply.data() + head, 1), kNoThrow);
    if (error) co_return;
  }
}

}  // namespace

struct HeldTailBoard::Server {
  asio::io_context context{1};
  tcp::acceptor acceptor{context, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)};
  std::uint16_t port = acceptor.local_endpoint().port();
  std::thread thread;

  asio::awaitable<void> accept() {
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(kNoThrow);
      if (error) co_return;
      asio::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      asio::co_spawn(context, serve(std::move(socket)), asio::detached);
    }
  }
};

HeldTailBoard::HeldTailBoard() : server_(std::make_unique<Server>()) {
  asio::co_spawn(server_->context, server_->accept(), asio::detached);
  server_->thread = std::thread([this] { server_->context.run(); });
}

HeldTailBoard::~HeldTailBoard() {
  server_->context.stop();
  server_->thread.join();
}

std::uint16_t HeldTailBoard::port() const noexcept { return server_->port; }

namespace {

using Clock = std::chrono::steady_clock;

// What the threads share: their counts, and when each finished.
struct Tally {
  std::mutex lock;
  std::condition_variable finished;
  std::size_t running = 0;
  StressResult result;
  std::vector<Clock::time_point> callStarts;  // per thread; time_point::max() when not in a call
};

// One thread's calls: a word written and read back, a reading, an EEPROM byte written and read
// back, I2C bytes written and read back, in turn.
void hammer(std::uint16_t port, std::uint16_t slot, std::size_t thread, const StressRun& run, Tally& tally) {
  StressResult mine;
  auto timed = [&](auto call) {
    {
      const std::lock_guard lock(tally.lock);
      tally.callStarts[thread] = Clock::now();
    }
    const Clock::time_point start = Clock::now();
    const auto [flag, right] = call();
    mine.longestCall = std::max<std::chrono::nanoseconds>(mine.longestCall, Clock::now() - start);
    {
      const std::lock_guard lock(tally.lock);
      tally.callStarts[thread] = Clock::time_point::max();
    }
    ++mine.calls;
    if (flag != 1) {
      ++mine.failed;
    } else if (!right) {
      ++mine.wrong;
    }
  };
  std::size_t calls = run.callsPerThread;
  if (Connect(slot, "127.0.0.1", port) != 1) {
    mine.calls = mine.failed = calls;
    calls = 0;
  }
  for (std::size_t call = 0; call < calls; ++call) {
    const auto tag = static_cast<std::uint16_t>(slot * 7 + call * 13);
    const auto bank = static_cast<std::uint16_t>(call % 16);
    switch (call % 8) {
      case 0:
        timed([&] {
          std::uint16_t word = tag;
          return std::pair{AccessBoardRegister(slot, 1, bank, 300, &word), true};
        });
        break;
      case 1:
        timed([&] {
          std::uint16_t word = 0;
          const std::uint8_t flag =
              AccessBoardRegister(slot, 0, static_cast<std::uint16_t>((call - 1) % 16), 300, &word);
          return std::pair{flag, word == static_cast<std::uint16_t>(slot * 7 + (call - 1) * 13)};
        });
        break;
      case 2:
        timed([&] {
          double volts = -1;
          return std::pair{Get_VCC(slot, static_cast<std::uint8_t>(bank), &volts), volts >= 0.0};
        });
        break;
      case 3:
        timed([&] {
          return std::pair{EEPROM_Write(slot, 2, static_cast<std::uint16_t>(call), static_cast<std::uint8_t>(tag)),
                           true};
        });
        break;
      case 4:
        timed([&] {
          std::uint8_t byte = 0;
          const std::uint8_t flag = EEPROM_Read(slot, 2, static_cast<std::uint16_t>(call - 1), &byte);
          return std::pair{flag, byte == static_cast<std::uint8_t>(slot * 7 + (call - 1) * 13)};
        });
        break;
      case 5:
        timed([&] {
          std::array<std::uint8_t, 20> data{};
          for (std::size_t at = 0; at < data.size(); ++at) data[at] = static_cast<std::uint8_t>(tag + at);
          return std::pair{I2C_Write(slot, 0, 0xA0, data.data(), static_cast<std::uint8_t>(data.size()), 0, 0), true};
        });
        break;
      case 6:
        timed([&] {
          std::array<std::uint8_t, 20> data{};
          const std::uint8_t flag = I2C_Read(slot, 0, 0xA0, static_cast<std::uint8_t>(data.size()), data.data(), 0, 0);
          bool right = true;
          const auto written = static_cast<std::uint16_t>(slot * 7 + (call - 1) * 13);
          for (std::size_t at = 0; at < data.size(); ++at)
            right = right && data[at] == static_cast<std::uint8_t>(written + at);
          return std::pair{flag, right};
        });
        break;
      default:
        timed([&] {
          std::uint16_t word = 0;
          return std::pair{AccessBoardRegister(slot, 0, bank, 301, &word), word == 0};
        });
        break;
    }
  }
  static_cast<void>(Disconnect(slot));
  const std::lock_guard lock(tally.lock);
  tally.result.calls += mine.calls;
  tally.result.failed += mine.failed;
  tally.result.wrong += mine.wrong;
  tally.result.longestCall = std::max(tally.result.longestCall, mine.longestCall);
  --tally.running;
  tally.finished.notify_all();
}

}  // namespace

StressResult runHeldTailStress(std::uint16_t port, const StressRun& run) {
  auto tally = std::make_shared<Tally>();
  tally->running = run.threads;
  tally->callStarts.assign(run.threads, Clock::time_point::max());
  const Clock::time_point start = Clock::now();
  for (std::size_t thread = 0; thread < run.threads; ++thread) {
    const auto slot = static_cast<std::uint16_t>(run.firstSlot + thread);
    std::thread([tally, slot, thread, port, run] { hammer(port, slot, thread, run, *tally); }).detach();
  }
  std::unique_lock lock(tally->lock);
  StressResult result;
  for (;;) {
    if (tally->running == 0) break;
    // Threads whose call has lasted longer than the bound are stalled; the run ends once the
    // others are done.
    const Clock::time_point now = Clock::now();
    std::size_t stalled = 0;
    for (const Clock::time_point callStart : tally->callStarts) {
      if (callStart != Clock::time_point::max() && now - callStart > run.stallBound) ++stalled;
    }
    if (stalled != 0 && stalled == tally->running) {
      result.stalled = stalled;
      break;
    }
    tally->finished.wait_for(lock, std::chrono::milliseconds{100});
  }
  result.calls = tally->result.calls;
  result.failed = tally->result.failed;
  result.wrong = tally->result.wrong;
  result.longestCall = tally->result.longestCall;
  result.elapsed = Clock::now() - start;
  return result;
}

}  // namespace bravik::test
