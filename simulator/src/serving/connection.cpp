#include "serving/connection.h"

#include <string>

#include "model/analog.h"
#include "serving/faults.h"
#include "serving/frame_log.h"
#include "wire/request.h"
#include "wire/wire_format.h"

namespace bravik::board {

asio::awaitable<void> serveConnection(asio::ip::tcp::socket socket, std::size_t connectionId, BoardModel& model,
                                      const SimulatorOptions& options) {
  const ConnectionLog log(options, connectionId);
  const FaultOptions& faults = options.faults;
  wire::RequestBytes request{};
  for (std::size_t number = 1;; ++number) {
    // A request may arrive in several pieces: gather all of its bytes.
    const auto [readError, received] = co_await asio::async_read(socket, asio::buffer(request), kNoThrow);
    if (readError) {
      log.line(readError == asio::error::eof ? "closed by the client" : "closed: " + readError.message());
      co_return;
    }
    const Request decoded = decodeRequest(request);
    if (log.enabled()) log.request(number, describeRequest(decoded));
    const wire::ReplyBytes reply = model.handle(decoded, Clock::now());
    if (isWithheld(faults, number)) {
      log.reply(number, "no reply (silent-every " + std::to_string(faults.silentEvery) + ")");
    } else if (!co_await sendReply(socket, reply, faults, [&] {
                 if (log.enabled()) log.reply(number, describeReply(decoded, reply));
               })) {
      log.line("closed: the reply could not be written");
      co_return;
    }
    if (closesAfter(faults, number)) {
      log.line("closed by the board after " + std::to_string(number) + " requests (drop-after)");
      closeSocket(socket);
      co_return;
    }
  }
}

}  // namespace bravik::board
