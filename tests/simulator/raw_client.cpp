#include "raw_client.h"

#include <algorithm>
#include <array>
#include <functional>

namespace bravik::board::test {

using asio::ip::tcp;

RawClient::RawClient(std::uint16_t port) : socket_(context_) {
  socket_.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
  socket_.set_option(tcp::no_delay(true));
}

void RawClient::send(std::span<const std::uint8_t> bytes) {
  asio::write(socket_, asio::buffer(bytes.data(), bytes.size()));
}

Bytes RawClient::exchange(const Frame& frame, std::size_t replySize) {
  send(frame);
  return receive(replySize);
}

void RawClient::runFor(std::chrono::milliseconds bound) {
  context_.restart();
  context_.run_for(bound);
  if (!context_.stopped()) {
    asio::error_code ignored;
    socket_.cancel(ignored);
    context_.restart();
    context_.run();
  }
}

Bytes RawClient::receive(std::size_t count, std::chrono::milliseconds bound) {
  Bytes bytes(count);
  std::size_t received = 0;
  asio::async_read(socket_, asio::buffer(bytes), [&](const asio::error_code&, std::size_t n) { received = n; });
  runFor(bound);
  bytes.resize(received);
  return bytes;
}

Bytes RawClient::receiveWithin(std::chrono::milliseconds window) {
  Bytes bytes;
  std::array<std::uint8_t, 512> chunk{};
  std::function<void(const asio::error_code&, std::size_t)> onRead = [&](const asio::error_code& error, std::size_t n) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    if (!error) socket_.async_read_some(asio::buffer(chunk), onRead);
  };
  socket_.async_read_some(asio::buffer(chunk), onRead);
  runFor(window);
  return bytes;
}

std::vector<Bytes> RawClient::receiveChunks(std::size_t count, std::chrono::milliseconds bound) {
  std::vector<Bytes> chunks;
  std::size_t total = 0;
  std::array<std::uint8_t, 512> chunk{};
  const auto wanted = [&] { return std::min(count - total, chunk.size()); };
  std::function<void(const asio::error_code&, std::size_t)> onRead = [&](const asio::error_code& error, std::size_t n) {
    if (n > 0) chunks.emplace_back(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    total += n;
    if (!error && total < count) socket_.async_read_some(asio::buffer(chunk.data(), wanted()), onRead);
  };
  socket_.async_read_some(asio::buffer(chunk.data(), wanted()), onRead);
  runFor(bound);
  return chunks;
}

bool RawClient::closedByPeer(std::chrono::milliseconds bound) {
  bool closed = false;
  std::array<std::uint8_t, 1> byte{};
  socket_.async_read_some(asio::buffer(byte), [&](const asio::error_code& error, std::size_t) {
    closed = error == asio::error::eof || error == asio::error::connection_reset;
  });
  runFor(bound);
  return closed;
}

}  // namespace bravik::board::test
