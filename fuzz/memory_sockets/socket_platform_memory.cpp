// Sockets in memory, for the fuzzers' builds only: every connection goes to a board in the same
// process (memory_board.h), and time is a simulated clock per thread, so a wait of seconds costs
// nothing. It keeps the contract of the system's sockets as the library uses them: a receive
// waits until bytes arrive or its deadline, a byte that arrives at the deadline is still read,
// a short send is possible, a reset fails the receive after the bytes that came before it.
#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "memory_sockets/memory_board.h"
#include "platform/socket_platform.h"

namespace bravik::platform {
namespace memory {

struct LinkAccess {
  static std::mutex& lock(Link& link) { return link.lock_; }
  static std::deque<Link::Arrival>& arrivals(Link& link) { return link.arrivals_; }
  static std::size_t sendLimit(const Link& link) { return link.sendLimit_; }
  static Deadline sendsStalledUntil(const Link& link) { return link.sendsStalledUntil_; }
  static const std::optional<Deadline>& resetAt(const Link& link) { return link.resetAt_; }
  static bool& resetRead(Link& link) { return link.resetRead_; }
  static Listener& listener(const Link& link) { return *link.listener_; }
};

void Link::schedule(Arrival arrival) {
  const std::lock_guard guard(lock_);
  arrival.at = std::max(arrival.at, lastScheduled_);
  lastScheduled_ = arrival.at;
  arrivals_.push_back(std::move(arrival));
}

void Link::deliver(std::span<const std::uint8_t> bytes, Deadline at) {
  if (bytes.empty()) return;
  schedule({at, Kind::data, {bytes.begin(), bytes.end()}});
}

void Link::closeAt(Deadline at) { schedule({at, Kind::end, {}}); }

void Link::resetAt(Deadline at) {
  schedule({at, Kind::reset, {}});
  const std::lock_guard guard(lock_);
  if (!resetAt_) resetAt_ = lastScheduled_;
}

void Link::arriveBy(Deadline at) {
  const std::lock_guard guard(lock_);
  for (Arrival& arrival : arrivals_) arrival.at = std::min(arrival.at, at);
  lastScheduled_ = std::min(lastScheduled_, at);
  if (resetAt_) resetAt_ = std::min(*resetAt_, at);
}

void Link::limitSends(std::size_t most) {
  const std::lock_guard guard(lock_);
  sendLimit_ = most;
}

void Link::stallSendsUntil(Deadline until) {
  const std::lock_guard guard(lock_);
  sendsStalledUntil_ = until;
}

}  // namespace memory

namespace {

using memory::Link;
using memory::LinkAccess;

// Far enough from the clock's zero that no deadline arithmetic of the library goes below it.
constexpr Deadline kStartOfTime{std::chrono::hours(24)};

thread_local Deadline simulatedTime = kStartOfTime;
thread_local memory::Faults pendingFaults{};

void advanceTo(Deadline moment) noexcept { simulatedTime = std::max(simulatedTime, moment); }

enum class State : std::uint8_t { fresh, connecting, connected, failed };

struct SocketState {
  State state = State::fresh;
  std::atomic<bool> shut{false};  // shutDown() ran, maybe from another thread
  // While connecting: when the attempt is decided, and how.
  Deadline decidedAt{};
  bool accepts = false;
  memory::Listener* listener = nullptr;
  std::shared_ptr<Link> link;
};

struct Sockets {
  std::mutex lock;
  std::unordered_map<std::uintptr_t, std::shared_ptr<SocketState>> open;
  std::unordered_map<std::uint16_t, memory::Listener*> listeners;
  std::uintptr_t nextNumber = 3;  // never reused, so a socket used after its close is seen
};

Sockets& sockets() {
  static Sockets theSockets;
  return theSockets;
}

std::atomic<std::uint64_t> misuseCount{0};

std::shared_ptr<SocketState> find(Socket socket) noexcept {
  Sockets& all = sockets();
  const std::lock_guard guard(all.lock);
  const auto found = all.open.find(static_cast<std::uintptr_t>(socket));
  if (found != all.open.end()) return found->second;
  misuseCount.fetch_add(1, std::memory_order_relaxed);
  return nullptr;
}

bool takeFault(bool memory::Faults::*fault) noexcept { return std::exchange(pendingFaults.*fault, false); }

// Moves the clock on to the first arrival when it comes by `deadline`; false when none does.
bool awaitArrival(const std::deque<Link::Arrival>& arrivals, Deadline deadline) noexcept {
  if (arrivals.empty() || arrivals.front().at > std::max(deadline, simulatedTime)) {
    advanceTo(deadline);
    return false;
  }
  advanceTo(arrivals.front().at);
  return true;
}

IoResult receive(Socket socket, std::span<std::uint8_t> buffer, Deadline deadline) noexcept {
  const std::shared_ptr<SocketState> state = find(socket);
  if (state == nullptr || state->state != State::connected) return {IoStatus::failed, 0};
  if (state->shut) return {IoStatus::closed, 0};
  Link& link = *state->link;
  const std::lock_guard guard(LinkAccess::lock(link));
  if (LinkAccess::resetRead(link)) return {IoStatus::closed, 0};
  std::deque<Link::Arrival>& arrivals = LinkAccess::arrivals(link);
  if (!awaitArrival(arrivals, deadline)) return {IoStatus::timedOut, 0};
  switch (arrivals.front().kind) {
    case Link::Kind::end: return {IoStatus::closed, 0};
    case Link::Kind::reset:
      LinkAccess::resetRead(link) = true;
      arrivals.pop_front();
      return {IoStatus::failed, 0};
    case Link::Kind::data: break;
  }
  // Every byte that has arrived by now is read at once, as far as the buffer takes it.
  std::size_t moved = 0;
  while (moved < buffer.size() && !arrivals.empty() && arrivals.front().kind == Link::Kind::data &&
         arrivals.front().at <= simulatedTime) {
    std::vector<std::uint8_t>& bytes = arrivals.front().bytes;
    const std::size_t count = std::min(bytes.size(), buffer.size() - moved);
    std::memcpy(buffer.data() + moved, bytes.data(), count);
    moved += count;
    if (count == bytes.size()) {
      arrivals.pop_front();
    } else {
      bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    }
  }
  return {IoStatus::transferred, moved};
}

}  // namespace

namespace memory {

void listen(std::uint16_t port, Listener* listener) {
  Sockets& all = sockets();
  const std::lock_guard guard(all.lock);
  if (listener == nullptr) {
    all.listeners.erase(port);
  } else {
    all.listeners[port] = listener;
  }
}

void injectFaults(const Faults& faults) noexcept { pendingFaults = faults; }

Deadline simulatedNow() noexcept { return simulatedTime; }

std::uint64_t misuses() noexcept { return misuseCount.load(std::memory_order_relaxed); }

std::size_t openSockets() noexcept {
  Sockets& all = sockets();
  const std::lock_guard guard(all.lock);
  return all.open.size();
}

}  // namespace memory

Deadline now() noexcept { return simulatedTime; }

void startSockets() noexcept {}

Socket createTcpSocket() noexcept {
  if (takeFault(&memory::Faults::create)) return kNoSocket;
  Sockets& all = sockets();
  const std::lock_guard guard(all.lock);
  const std::uintptr_t number = all.nextNumber++;
  all.open.emplace(number, std::make_shared<SocketState>());
  return Socket{number};
}

std::optional<std::uint32_t> parseIpv4Address(const char* text) noexcept {
  // The system's own parser: text is read exactly as the real sockets read it.
  const in_addr_t address = ::inet_addr(text);
  if (address == INADDR_NONE && std::strcmp(text, "255.255.255.255") != 0) return std::nullopt;
  return address;
}

bool bindToAnyLocalAddress(Socket socket) noexcept {
  if (find(socket) == nullptr) return false;
  return !takeFault(&memory::Faults::bind);
}

ConnectProgress startConnect(Socket socket, std::uint32_t address, std::uint16_t port) noexcept {
  const std::shared_ptr<SocketState> state = find(socket);
  if (state == nullptr || state->state != State::fresh || state->shut) return ConnectProgress::failed;
  memory::Listener* listener = nullptr;
  if (address == htonl(INADDR_LOOPBACK)) {
    Sockets& all = sockets();
    const std::lock_guard guard(all.lock);
    const auto found = all.listeners.find(port);
    if (found != all.listeners.end()) listener = found->second;
  }
  // As a non-blocking connect does, the attempt goes on in the background, refused or not.
  const memory::ConnectAnswer answer = listener != nullptr ? listener->connecting() : memory::ConnectAnswer{false, {}};
  state->state = State::connecting;
  state->decidedAt = simulatedTime + answer.handshake;
  state->accepts = answer.accepted;
  state->listener = listener;
  return ConnectProgress::underWay;
}

ConnectProgress waitForConnect(Socket socket, Deadline until) noexcept {
  const std::shared_ptr<SocketState> state = find(socket);
  if (state == nullptr || state->state != State::connecting) return ConnectProgress::failed;
  if (state->shut) {
    state->state = State::failed;
    return ConnectProgress::failed;
  }
  if (state->decidedAt > std::max(until, simulatedTime)) {
    advanceTo(until);
    return ConnectProgress::underWay;
  }
  advanceTo(state->decidedAt);
  if (!state->accepts) {
    state->state = State::failed;
    return ConnectProgress::failed;
  }
  state->state = State::connected;
  state->link = std::make_shared<Link>(*state->listener);
  state->listener->accepted(state->link);
  return ConnectProgress::connected;
}

std::optional<WaitMode> prepareForExchanges(Socket socket, std::chrono::milliseconds) noexcept {
  if (find(socket) == nullptr || takeFault(&memory::Faults::prepare)) return std::nullopt;
  return WaitMode::prepared;
}

std::size_t discardPending(Socket socket) noexcept {
  const std::shared_ptr<SocketState> state = find(socket);
  if (state == nullptr || state->state != State::connected || state->shut) return 0;
  Link& link = *state->link;
  const std::lock_guard guard(LinkAccess::lock(link));
  std::deque<Link::Arrival>& arrivals = LinkAccess::arrivals(link);
  std::size_t discarded = 0;
  while (!arrivals.empty() && arrivals.front().kind == Link::Kind::data && arrivals.front().at <= simulatedTime) {
    discarded += arrivals.front().bytes.size();
    arrivals.pop_front();
  }
  return discarded;
}

IoResult sendOnce(Socket socket, std::span<const std::uint8_t> bytes, Deadline deadline, WaitMode&) noexcept {
  const std::shared_ptr<SocketState> state = find(socket);
  if (state == nullptr || state->state != State::connected || state->shut) return {IoStatus::failed, 0};
  Link& link = *state->link;
  std::size_t count = bytes.size();
  {
    const std::lock_guard guard(LinkAccess::lock(link));
    // A full send path: room comes when the board reads again, if that is by the deadline.
    const Deadline room = LinkAccess::sendsStalledUntil(link);
    if (room > simulatedTime) {
      if (room > deadline) {
        advanceTo(deadline);
        return {IoStatus::timedOut, 0};
      }
      advanceTo(room);
    }
    const std::optional<Deadline>& resetAt = LinkAccess::resetAt(link);
    if (resetAt && *resetAt <= simulatedTime) return {IoStatus::failed, 0};
    if (LinkAccess::sendLimit(link) != 0) count = std::min(count, LinkAccess::sendLimit(link));
  }
  // The board answers on this thread, with the link's lock free for it to schedule its reply.
  LinkAccess::listener(link).received(link, bytes.first(count));
  return {IoStatus::transferred, count};
}

IoResult receiveFirst(Socket socket, std::span<std::uint8_t> buffer, Deadline deadline, WaitMode) noexcept {
  return receive(socket, buffer, deadline);
}

IoResult receiveMore(Socket socket, std::span<std::uint8_t> buffer, Deadline deadline) noexcept {
  return receive(socket, buffer, deadline);
}

void shutDown(Socket socket) noexcept {
  if (const std::shared_ptr<SocketState> state = find(socket)) state->shut = true;
}

bool closeSocket(Socket socket) noexcept {
  Sockets& all = sockets();
  {
    const std::lock_guard guard(all.lock);
    if (all.open.erase(static_cast<std::uintptr_t>(socket)) == 0) {
      misuseCount.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
  }
  return !takeFault(&memory::Faults::close);
}

void sleepFor(std::chrono::milliseconds duration) noexcept {
  if (duration > std::chrono::milliseconds::zero()) simulatedTime += duration;
}

// The locks' waits are real ones: they order threads, not simulated time.
void waitWhileEqual(const std::atomic<std::uint32_t>& word, std::uint32_t value) noexcept {
  word.wait(value, std::memory_order_relaxed);
}

void wakeOne(std::atomic<std::uint32_t>& word) noexcept { word.notify_one(); }

}  // namespace bravik::platform
