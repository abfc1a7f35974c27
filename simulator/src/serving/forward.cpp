#include "serving/forward.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "serving/faults.h"
#include "serving/frame_log.h"
#include "wire/request.h"
#include "wire/wire_format.h"

namespace bravik::board {
namespace {

using asio::ip::tcp;

// A reply has no length of its own. It is complete once the bytes that a client needs are in
// (the word of a register read, the n bytes of an I2C read, the arrival of any other reply),
// together with whatever came with them.
std::size_t replyBytesNeeded(const Request& request) {
  if (const auto* access = std::get_if<RegisterRequest>(&request); access != nullptr && !access->write) {
    return protocol::kReadReplyBytes;
  }
  if (const auto* transfer = std::get_if<I2cRequest>(&request); transfer != nullptr && transfer->read) {
    return std::max<std::size_t>(transfer->count, wire::kI2cShortReplySize);
  }
  return wire::kI2cShortReplySize;
}

// Read from the board at a time.
constexpr std::size_t kBoardReadSize = 1024;

struct ForwardedRequest {
  std::size_t number = 0;
  wire::RequestBytes bytes{};
};

// What the two halves of a relayed connection share. Requests go to the board one at a time,
// as the library sends them: with no length field, a reply is told from the next one only by
// coming before the next request.
struct Relay {
  Relay(tcp::socket clientSocket, const SimulatorOptions& options, std::size_t connectionId, std::string boardText)
      : client(std::move(clientSocket)),
        board(client.get_executor()),
        log(options, connectionId),
        faults(options.faults),
        boardName(std::move(boardText)),
        replyTaken(client.get_executor()) {}

  // Ends both halves; the first reason given is the one logged.
  void close(std::string_view reason) {
    if (closed) return;
    closed = true;
    log.line(reason);
    closeSocket(client);
    closeSocket(board);
    replyTaken.cancel();
  }

  tcp::socket client;
  tcp::socket board;
  ConnectionLog log;
  const FaultOptions& faults;
  std::string boardName;
  std::optional<ForwardedRequest> forwarded;  // at the board, its reply not yet complete
  bool closed = false;
  asio::steady_timer replyTaken;  // signals, by being cancelled, that the board is free again
};

asio::awaitable<void> waitForSignal(asio::steady_timer& signal) {
  signal.expires_at(asio::steady_timer::time_point::max());
  co_await signal.async_wait(kNoThrow);
}

// Client to board: gathers each request, logs it and sends it on once the board has answered
// the one before.
asio::awaitable<void> forwardRequests(std::shared_ptr<Relay> relay) {
  wire::RequestBytes request{};
  for (std::size_t number = 1;; ++number) {
    const auto [readError, received] = co_await asio::async_read(relay->client, asio::buffer(request), kNoThrow);
    if (relay->closed) co_return;
    if (readError) {
      relay->close(readError == asio::error::eof ? "closed by the client" : "closed: " + readError.message());
      co_return;
    }
    if (relay->log.enabled()) relay->log.request(number, describeRequest(decodeRequest(request)));
    while (relay->forwarded && !relay->closed) co_await waitForSignal(relay->replyTaken);
    if (relay->closed) co_return;
    relay->forwarded = ForwardedRequest{number, request};
    const auto [writeError, written] = co_await asio::async_write(relay->board, asio::buffer(request), kNoThrow);
    if (relay->closed) co_return;
    if (writeError) {
      relay->close("closed: the request could not be sent to the board at " + relay->boardName + ": " +
                   writeError.message());
      co_return;
    }
  }
}

// Board to client: reads whatever the board sends. Once the bytes that the forwarded request
// needs are in, they are its reply, handed on as the faults say. Bytes that come when no request
// is waiting (the rest of a reply in pieces) go on at once, as the board sent them.
asio::awaitable<void> answerClient(std::shared_ptr<Relay> relay) {
  std::array<std::uint8_t, kBoardReadSize> chunk{};
  std::vector<std::uint8_t> gathered;  // of the reply to the forwarded request
  std::size_t lastAnswered = 0;
  for (;;) {
    const auto [readError, received] = co_await relay->board.async_read_some(asio::buffer(chunk), kNoThrow);
    if (relay->closed) co_return;
    const std::span<const std::uint8_t> bytes(chunk.data(), received);
    const auto closing = [&relay, error = readError] {
      return error == asio::error::eof ? "closed by the board at " + relay->boardName
                                       : "closed: the board at " + relay->boardName + ": " + error.message();
    };
    if (!relay->forwarded) {
      if (!bytes.empty()) {
        relay->log.line("-> late, " + describeBytes(bytes) + ", after the reply to #" + std::to_string(lastAnswered));
        co_await asio::async_write(relay->client, asio::buffer(bytes.data(), bytes.size()), kNoThrow);
      }
      if (readError && !relay->closed) relay->close(closing());
      if (relay->closed) co_return;
      continue;
    }
    gathered.insert(gathered.end(), bytes.begin(), bytes.end());
    if (!readError && gathered.size() < replyBytesNeeded(decodeRequest(relay->forwarded->bytes))) continue;

    const ForwardedRequest request = *std::exchange(relay->forwarded, std::nullopt);
    const std::vector<std::uint8_t> reply = std::exchange(gathered, {});
    relay->replyTaken.cancel();
    lastAnswered = request.number;
    const Request decoded = decodeRequest(request.bytes);
    const auto logReply = [&] {
      if (relay->log.enabled()) relay->log.reply(request.number, describeReply(decoded, reply));
    };
    if (readError) {
      // A board that closes mid-reply: what it sent goes on untouched by the faults.
      if (!reply.empty()) {
        logReply();
        co_await asio::async_write(relay->client, asio::buffer(reply), kNoThrow);
      }
      relay->close(closing());
      co_return;
    }
    if (isWithheld(relay->faults, request.number)) {
      relay->log.reply(request.number, "no reply (silent-every " + std::to_string(relay->faults.silentEvery) +
                                           "), the board's was " + describeReply(decoded, reply));
    } else if (!co_await sendReply(relay->client, reply, relay->faults, logReply)) {
      relay->close("closed: the reply could not be written");
      co_return;
    }
    if (relay->closed) co_return;
    if (closesAfter(relay->faults, request.number)) {
      relay->close("closed by the board after " + std::to_string(request.number) + " requests (drop-after)");
      co_return;
    }
  }
}

}  // namespace

asio::awaitable<void> forwardConnection(tcp::socket client, std::size_t connectionId, const BoardAddress& board,
                                        const SimulatorOptions& options) {
  auto relay = std::make_shared<Relay>(std::move(client), options, connectionId, board.text);
  const auto [connectError, endpoint] = co_await asio::async_connect(relay->board, board.endpoints, kNoThrow);
  if (connectError) {
    relay->close("cannot reach the board at " + board.text + ": " + connectError.message());
    co_return;
  }
  asio::error_code ignored;
  relay->board.set_option(tcp::no_delay(true), ignored);
  const std::string dialled = describeEndpoint(endpoint);
  relay->log.line("forwarded to the board at " + board.text + (dialled == board.text ? "" : " (" + dialled + ")"));
  asio::co_spawn(relay->client.get_executor(), answerClient(relay), asio::detached);
  co_await forwardRequests(relay);
}

}  // namespace bravik::board
