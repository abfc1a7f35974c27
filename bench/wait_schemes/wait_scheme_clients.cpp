/*
 * Carries out one request and reply over a loopback connection, with the way of waiting and of
 * discarding old bytes chosen by the Scheme. The constructor puts the socket into the mode its
 * wait needs, and the later calls rely on that mode. An exchange fixes one deadline, drains,
 * sends, then receives until the reply is complete. The folded drain turns this round: its receive
 * is posted before the send and collected after it. The reply buffer and the OVERLAPPED are
 * members shared by these steps, so a client handles one exchange at a time.
 */
#include "wait_schemes/wait_scheme_clients.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace bravik::bench {
namespace {

constexpr std::chrono::milliseconds kReplyWait{3000};

DWORD millisecondsUntil(Clock::time_point deadline) noexcept {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Rounded up, so that 0.4 ms left waits 1 ms; rounding down would give 0 and turn the last
  // fraction into a busy loop.
  return static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

timeval timevalUntil(Clock::time_point deadline) noexcept {
  const auto micros = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now()).count();
  if (micros <= 0) return timeval{0, 0};
  // For example, 2,500,000 microseconds become 2 seconds and 500,000 microseconds.
  return timeval{static_cast<long>(micros / 1'000'000), static_cast<long>(micros % 1'000'000)};
}

// True when the socket became readable before the deadline.
bool readable(SOCKET socket, Wait wait, Clock::time_point deadline) noexcept {
  if (wait == Wait::poll) {
    WSAPOLLFD entry{socket, POLLRDNORM, 0};
    // An error or a hang-up also counts as ready here; the recv that follows then reports it.
    return ::WSAPoll(&entry, 1, static_cast<INT>(millisecondsUntil(deadline))) > 0;
  }
  fd_set sockets;
  FD_ZERO(&sockets);
  FD_SET(socket, &sockets);
  timeval left = timevalUntil(deadline);
  // Winsock ignores the first argument, so 0 will do.
  return ::select(0, &sockets, nullptr, nullptr, &left) > 0;
}

bool writable(SOCKET socket, Clock::time_point deadline) noexcept {
  fd_set sockets;
  FD_ZERO(&sockets);
  FD_SET(socket, &sockets);
  timeval left = timevalUntil(deadline);
  return ::select(0, nullptr, &sockets, nullptr, &left) > 0;
}

}  // namespace

std::string nameOf(Scheme scheme) {
  std::string name;
  switch (scheme.wait) {
    case Wait::raw: name = "raw blocking send/recv"; break;
    case Wait::select: name = "non-blocking + select"; break;
    case Wait::poll: name = "non-blocking + WSAPoll"; break;
    case Wait::overlapped: name = "overlapped WSARecv + event wait"; break;
    case Wait::socketTimeout: name = "blocking recv + SO_RCVTIMEO"; break;
  }
  switch (scheme.drain) {
    case Drain::none: break;
    case Drain::receive: name += ", drain recv"; break;
    case Drain::pendingCount: name += ", drain by FIONREAD"; break;
    case Drain::folded: name += ", posted before the request (drain folded in)"; break;
  }
  return name;
}

SchemeClient::SchemeClient(Scheme scheme, std::uint16_t port)
    : scheme_(scheme), socket_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
  if (socket_ == INVALID_SOCKET) throw std::runtime_error("socket");
  sockaddr_in board{};
  board.sin_family = AF_INET;
  board.sin_port = htons(port);
  board.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket_, reinterpret_cast<const sockaddr*>(&board), sizeof board) != 0) {
    ::closesocket(socket_);
    throw std::runtime_error("connect");
  }
  bool ready = true;
  // On a non-blocking socket a full send buffer gives WSAEWOULDBLOCK, which lets send() wait in
  // writable() with the deadline.
  if (scheme.wait == Wait::select || scheme.wait == Wait::poll || scheme.wait == Wait::overlapped) {
    u_long nonBlocking = 1;
    ready = ::ioctlsocket(socket_, FIONBIO, &nonBlocking) == 0;
  }
  if (scheme.wait == Wait::overlapped) {
    // Manual reset, because the event must stay set after finish() has waited on it:
    // WSAGetOverlappedResult may wait on the same event again.
    event_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ready = ready && event_ != nullptr;
  }
  if (scheme.wait == Wait::socketTimeout) {
    // Winsock takes these timeouts as a DWORD of milliseconds, not as a timeval.
    const DWORD bound = static_cast<DWORD>(kReplyWait.count());
    ready = ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&bound), sizeof bound) == 0 &&
            ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&bound), sizeof bound) == 0;
  }
  if (!ready) {
    ::closesocket(socket_);
    if (event_ != nullptr) ::CloseHandle(event_);
    throw std::runtime_error("socket set-up");
  }
}

SchemeClient::~SchemeClient() {
  ::closesocket(socket_);
  if (event_ != nullptr) ::CloseHandle(event_);
}

void SchemeClient::drain() noexcept {
  const int size = static_cast<int>(reply_.size());
  if (scheme_.drain == Drain::receive) {
    // Stops at WSAEWOULDBLOCK once nothing is queued, so this drain needs a non-blocking socket; a
    // blocking one would wait here for new bytes.
    while (::recv(socket_, reply_.data(), size, 0) > 0) {
    }
    return;
  }
  // The count alone says how much a receive may take without waiting, on any socket.
  u_long pending = 0;
  while (scheme_.drain == Drain::pendingCount && ::ioctlsocket(socket_, FIONREAD, &pending) == 0 && pending > 0) {
    // No more than the counted bytes are asked for, in pieces that fit the buffer: 3000 pending
    // bytes go as 1024, 1024 and 952.
    const int take = pending < static_cast<u_long>(size) ? static_cast<int>(pending) : size;
    if (::recv(socket_, reply_.data(), take, 0) <= 0) return;
  }
}

bool SchemeClient::send(const RequestBytes& request, Clock::time_point deadline) noexcept {
  const char* bytes = reinterpret_cast<const char*>(request.data());
  int left = static_cast<int>(request.size());
  while (left > 0) {
    const int count = ::send(socket_, bytes, left, 0);
    if (count == SOCKET_ERROR) {
      if (::WSAGetLastError() != WSAEWOULDBLOCK || !writable(socket_, deadline)) return false;
      continue;
    }
    // A send may take only part of the request; the rest goes in the next turn.
    bytes += count;
    left -= count;
  }
  return true;
}

// Kept apart from -1 for a failure and from 0 and above for a byte count.
constexpr int kUnderWay = -2;

int SchemeClient::post(char* buffer, int size) noexcept {
  // Winsock writes to this structure until the receive ends, so it is a member and not a local,
  // and a new post may start only after the previous one has completed.
  overlapped_ = WSAOVERLAPPED{};
  overlapped_.hEvent = event_;
  WSABUF piece{static_cast<ULONG>(size), buffer};
  DWORD flags = 0;
  DWORD count = 0;
  if (::WSARecv(socket_, &piece, 1, nullptr, &flags, &overlapped_, nullptr) != 0) {
    return ::WSAGetLastError() == WSA_IO_PENDING ? kUnderWay : -1;
  }
  // Completed at once: the count is fetched without waiting.
  if (!::WSAGetOverlappedResult(socket_, &overlapped_, &count, FALSE, &flags)) return -1;
  return static_cast<int>(count);
}

int SchemeClient::finish(Clock::time_point deadline) noexcept {
  for (;;) {
    const DWORD waited = ::WaitForSingleObject(event_, millisecondsUntil(deadline));
    if (waited == WAIT_OBJECT_0) break;
    // A timed wait can end slightly before the deadline by the clock; then the loop waits again
    // for what is left.
    if (waited != WAIT_TIMEOUT || Clock::now() >= deadline) {
      // Past the deadline: the receive is cancelled and its end awaited, so that no byte lands
      // in the buffer later. A receive that completed meanwhile still counts.
      ::CancelIoEx(reinterpret_cast<HANDLE>(socket_), &overlapped_);
      break;
    }
  }
  DWORD flags = 0;
  DWORD count = 0;
  // TRUE waits for the receive to end, also after a cancel. A cancelled receive makes this call
  // fail, which gives -1.
  if (!::WSAGetOverlappedResult(socket_, &overlapped_, &count, TRUE, &flags)) return -1;
  return static_cast<int>(count);
}

int SchemeClient::receiveOverlapped(char* buffer, int size, Clock::time_point deadline) noexcept {
  const int count = post(buffer, size);
  return count == kUnderWay ? finish(deadline) : count;
}

int SchemeClient::receive(char* buffer, int size, Clock::time_point deadline) noexcept {
  switch (scheme_.wait) {
    case Wait::raw:
    case Wait::socketTimeout: return ::recv(socket_, buffer, size, 0);
    case Wait::select:
    case Wait::poll:
      for (;;) {
        if (!readable(socket_, scheme_.wait, deadline)) return -1;
        const int count = ::recv(socket_, buffer, size, 0);
        // Readiness is only a hint: if recv still finds nothing, the wait starts again with the
        // same deadline.
        if (count != SOCKET_ERROR || ::WSAGetLastError() != WSAEWOULDBLOCK) return count;
      }
    case Wait::overlapped: return receiveOverlapped(buffer, size, deadline);
  }
  return -1;
}

bool SchemeClient::exchange(const RequestBytes& request, std::size_t replySize) noexcept {
  const Clock::time_point deadline = scheme_.wait == Wait::raw ? Clock::time_point::max() : Clock::now() + kReplyWait;
  const int size = static_cast<int>(reply_.size());
  int first = kUnderWay;
  if (scheme_.drain == Drain::folded) {
    // Old bytes complete the post at once: thrown away, and posted again.
    while ((first = post(reply_.data(), size)) > 0) {
    }
    // 0 means the board closed the connection and -1 that the post failed; only a receive still
    // under way can take the reply.
    if (first != kUnderWay) return false;
  } else {
    drain();
  }
  if (!send(request, deadline)) {
    // The posted receive still points into reply_, so it must end before this returns. A deadline
    // of now makes the wait 0 ms and leads straight to the cancel.
    if (first == kUnderWay && scheme_.drain == Drain::folded) static_cast<void>(finish(Clock::now()));
    return false;
  }
  std::size_t received = 0;
  if (scheme_.drain == Drain::folded) {
    const int count = finish(deadline);
    if (count <= 0) return false;
    // The posted receive filled the front of reply_, perhaps with only part of the reply. After
    // 100 bytes, the loop below goes on at offset 100 with room for 924.
    received = static_cast<std::size_t>(count);
  }
  while (received < replySize) {
    const int count = receive(reply_.data() + received, static_cast<int>(reply_.size() - received), deadline);
    if (count <= 0) return false;
    received += static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace bravik::bench
