// Replies in pieces, the hard cases, for both targets (the Windows build runs it under Wine):
// - the settle cost that a fresh connection pays on a board whose register replies are 8 bytes
//   sent one byte per segment, on one that answers every I2C write segment with 1 byte while the
//   caller alternates 1- and 8-byte writes, and on one that answers I2C reads with count + 1
//   bytes while the caller alternates 128- and 1-byte reads; with the calls that succeeded with a
//   value that is not the board's;
// - the held-tail stress: eight threads on eight slots of a board that holds back every reply's
//   last byte until its next request or 10 ms; calls per second and the longest call.
// Prints a markdown section for docs/benchmarks.md.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Bravik.h"
#include "bravik_testing/held_tail_board.h"
#include "bravik_testing/protocol.h"

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
namespace proto = bravik::test::protocol;

constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);
constexpr std::size_t kPaddedReply = 8;
constexpr std::uint8_t kPad = 0xEE;

// Register replies of 8 bytes (the word, then padding), one byte per write; I2C write segments
// answered with 1 byte; I2C reads with count + 1 bytes. Each connection keeps its registers, and
// I2C reads return bytes that follow from their count.
asio::awaitable<void> serveShaped(tcp::socket socket) {
  std::map<std::uint16_t, std::uint16_t> registers;
  proto::RequestBytes request{};
  for (;;) {
    const auto [readError, count] = co_await asio::async_read(socket, asio::buffer(request), kNoThrow);
    if (readError || count != request.size()) co_return;
    std::vector<std::uint8_t> reply;
    bool byteAtATime = false;
    if (request[proto::kCommandOffset] == proto::kRegisterCommand) {
      const std::uint16_t address = proto::wordAt(request, proto::kAddressWordOffset);
      const auto key = static_cast<std::uint16_t>(address & proto::kAddressFieldsMask);
      if ((address & proto::kWriteBit) != 0) registers[key] = proto::wordAt(request, proto::kDataWordOffset);
      reply.assign(kPaddedReply, kPad);
      reply[0] = proto::kRegisterCommand;
      proto::putWord(reply, proto::kReplyWordOffset, registers[key]);
      byteAtATime = true;
    } else if (request[proto::kDirectionOffset] == proto::kDirectionWrite) {
      reply.assign(1, 0x01);
    } else {
      const std::size_t bytes = request[proto::kCountOffset];
      reply.assign(bytes + 1, kPad);
      for (std::size_t at = 0; at < bytes; ++at) reply[at] = static_cast<std::uint8_t>(bytes + at);
    }
    const std::size_t piece = byteAtATime ? 1 : reply.size();
    for (std::size_t at = 0; at < reply.size(); at += piece) {
      const auto [error, written] =
          co_await asio::async_write(socket, asio::buffer(reply.data() + at, piece), kNoThrow);
      if (error) co_return;
    }
  }
}

class ShapedBoard {
 public:
  ShapedBoard() {
    asio::co_spawn(context_, accept(), asio::detached);
    thread_ = std::thread([this] { context_.run(); });
  }
  ~ShapedBoard() {
    context_.stop();
    thread_.join();
  }
  ShapedBoard(const ShapedBoard&) = delete;
  ShapedBoard& operator=(const ShapedBoard&) = delete;
  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  asio::awaitable<void> accept() {
    for (;;) {
      auto [error, socket] = co_await acceptor_.async_accept(kNoThrow);
      if (error) co_return;
      asio::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      asio::co_spawn(context_, serveShaped(std::move(socket)), asio::detached);
    }
  }
  asio::io_context context_{1};
  tcp::acceptor acceptor_{context_, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)};
  std::uint16_t port_ = acceptor_.local_endpoint().port();
  std::thread thread_;
};

constexpr std::uint16_t kSlot = 5;
constexpr std::size_t kCallsPerConnection = 24;
constexpr std::size_t kQuickestCalls = 8;  // a connection's round trip: the median of these
constexpr double kSettleSeconds = 0.030;

struct CallOutcome {
  std::uint8_t flag;
  bool right;
};

struct CaseFigures {
  std::vector<double> settleMs;      // per connection: its calls beyond as many of its quickest
  std::vector<double> quickestUs;    // per connection: the median of its quickest calls
  std::vector<double> settledCalls;  // per connection: calls that lasted a settle time or more
  std::size_t calls = 0;
  std::size_t failed = 0;
  std::size_t wrong = 0;
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <typename Call>
void measureConnection(std::uint16_t port, Call call, CaseFigures& figures) {
  if (Connect(kSlot, "127.0.0.1", port) != 1) {
    figures.failed += kCallsPerConnection;
    return;
  }
  std::vector<double> seconds;
  for (std::size_t at = 0; at < kCallsPerConnection; ++at) {
    const Clock::time_point start = Clock::now();
    const CallOutcome outcome = call(at);
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    ++figures.calls;
    if (outcome.flag != 1) {
      ++figures.failed;
    } else if (!outcome.right) {
      ++figures.wrong;
    }
  }
  static_cast<void>(Disconnect(kSlot));
  std::vector<double> sorted = seconds;
  std::sort(sorted.begin(), sorted.end());
  const double quickest = median(std::vector<double>(sorted.begin(), sorted.begin() + kQuickestCalls));
  double total = 0;
  for (const double took : seconds) total += took;
  figures.settleMs.push_back((total - quickest * static_cast<double>(seconds.size())) * 1e3);
  figures.quickestUs.push_back(quickest * 1e6);
  figures.settledCalls.push_back(static_cast<double>(
      std::count_if(seconds.begin(), seconds.end(), [](double took) { return took >= kSettleSeconds; })));
}

CallOutcome paddedRegisterCall(std::size_t at) {
  const auto word = static_cast<std::uint16_t>(0x0101 * (at / 2 + 1));
  std::uint16_t data = word;
  if (at % 2 == 0) return {AccessBoardRegister(kSlot, 1, 0, 300, &data), true};
  data = 0;
  const std::uint8_t flag = AccessBoardRegister(kSlot, 0, 0, 300, &data);
  return {flag, data == word};
}

CallOutcome alternatingI2cWrite(std::size_t at) {
  const std::array<std::uint8_t, 8> data{1, 2, 3, 4, 5, 6, 7, 8};
  const auto count = static_cast<std::uint8_t>(at % 2 == 0 ? 8 : 1);
  return {I2C_Write(kSlot, 0, 0xA0, data.data(), count, 0, 0), true};
}

CallOutcome alternatingI2cRead(std::size_t at) {
  const std::size_t count = at % 2 == 0 ? 128 : 1;
  std::array<std::uint8_t, 128> data{};
  const std::uint8_t flag = I2C_Read(kSlot, 0, 0xA0, static_cast<std::uint8_t>(count), data.data(), 0, 0);
  bool right = true;
  for (std::size_t byte = 0; byte < count; ++byte)
    right = right && data[byte] == static_cast<std::uint8_t>(count + byte);
  return {flag, right};
}

void printSettleSection(std::size_t connections) {
  const ShapedBoard board;
  struct Case {
    const char* name;
    CallOutcome (*call)(std::size_t);
  };
  const std::array<Case, 3> cases{{
      {"register replies of 8 bytes, one byte per segment (writes and reads alternating)", paddedRegisterCall},
      {"I2C write segments answered with 1 byte, writes of 8 and 1 bytes alternating", alternatingI2cWrite},
      {"I2C reads answered with count + 1 bytes, reads of 128 and 1 bytes alternating", alternatingI2cRead},
  }};
  std::printf(
      "| Board | Settle cost per connection | Calls of %zu that waited 30 ms or more | Round trip | Calls | Failed | "
      "Wrong with success |\n",
      kCallsPerConnection);
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const Case& c : cases) {
    CaseFigures figures;
    for (std::size_t connection = 0; connection < connections; ++connection)
      measureConnection(board.port(), c.call, figures);
    std::printf("| %s | %.1f ms | %.0f | %.0f µs | %zu | %zu | %zu |\n", c.name, median(figures.settleMs),
                median(figures.settledCalls), median(figures.quickestUs), figures.calls, figures.failed, figures.wrong);
  }
}

int printStressSection(std::size_t passes) {
  const bravik::test::HeldTailBoard board;
  std::vector<double> callsPerSecond;
  std::chrono::nanoseconds longest{};
  bravik::test::StressResult all;
  for (std::size_t pass = 0; pass < passes; ++pass) {
    const bravik::test::StressResult result = runHeldTailStress(board.port(), bravik::test::StressRun{});
    callsPerSecond.push_back(static_cast<double>(result.calls) / std::chrono::duration<double>(result.elapsed).count());
    longest = std::max(longest, result.longestCall);
    all.calls += result.calls;
    all.failed += result.failed;
    all.wrong += result.wrong;
    all.stalled += result.stalled;
    if (result.stalled != 0) break;
  }
  std::printf(
      "| Passes | Calls | Calls per second (median of passes) | Longest call | Failed | Wrong with success | Stalled "
      "threads |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  std::printf("| %zu | %zu | %.0f | %.1f ms | %zu | %zu | %zu |\n", callsPerSecond.size(), all.calls,
              median(callsPerSecond), std::chrono::duration<double, std::milli>(longest).count(), all.failed, all.wrong,
              all.stalled);
  return all.stalled == 0 && all.wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Replies in pieces, the hard cases: settle costs and the held-tail stress"};
  bool smoke = false;
  std::string target = "Linux";
  std::size_t passes = 10;
  app.add_flag("--smoke", smoke, "a few calls of each, no figure to keep");
  app.add_option("--target", target, "the name of the target, for the headings");
  app.add_option("--passes", passes, "passes of the held-tail stress");
  CLI11_PARSE(app, argc, argv);

  std::printf("### %s: settle cost of a fresh connection (median of %d connections, %zu calls each)\n\n",
              target.c_str(), smoke ? 1 : 5, kCallsPerConnection);
  printSettleSection(smoke ? 1 : 5);
  std::printf("\n### %s: held-tail stress, 8 threads on 8 slots, %zu calls a pass\n\n", target.c_str(),
              bravik::test::StressRun{}.threads * bravik::test::StressRun{}.callsPerThread);
  return printStressSection(smoke ? 1 : passes);
}
