#include "torture/fault_injection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
int __real_socket(int, int, int);
int __real_bind(int, const sockaddr*, socklen_t);
int __real_connect(int, const sockaddr*, socklen_t);
int __real_setsockopt(int, int, int, const void*, socklen_t);
int __real_fcntl(int, int, ...);
int __real_getsockopt(int, int, int, void*, socklen_t*);
int __real_getpeername(int, sockaddr*, socklen_t*);
ssize_t __real_send(int, const void*, size_t, int);
ssize_t __real_recv(int, void*, size_t, int);
int __real_poll(pollfd*, nfds_t, int);
int __real_close(int);
int __real_nanosleep(const timespec*, timespec*);
}

namespace bravik::test {

bool canInject(FaultKind) { return true; }

}  // namespace bravik::test

using bravik::test::FaultKind;
using bravik::test::nextCall;

namespace {

int failWith(int error) {
  errno = error;
  return -1;
}

using Clock = std::chrono::steady_clock;

// While the send path is full (FaultKind::fullSendPath), on the armed thread.
thread_local Clock::time_point sendPathFullUntil{};
// How often the signals of a full send path interrupt a blocking send.
constexpr std::chrono::milliseconds kSignalInterval{100};

// Sleeps for `most`, or until the send path is no longer full if that comes first; returns how
// long it slept.
std::chrono::milliseconds pauseWhileFull(std::chrono::milliseconds most) {
  const auto start = Clock::now();
  const auto until = std::min(start + most, sendPathFullUntil);
  if (until > start) {
    const auto left = std::chrono::ceil<std::chrono::nanoseconds>(until - start);
    timespec pause{static_cast<time_t>(left.count() / 1'000'000'000), static_cast<long>(left.count() % 1'000'000'000)};
    while (__real_nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  return std::chrono::ceil<std::chrono::milliseconds>(Clock::now() - start);
}

}  // namespace

extern "C" {

int __wrap_socket(int domain, int type, int protocol) {
  if (nextCall("socket") == FaultKind::fail) return failWith(EMFILE);
  return __real_socket(domain, type, protocol);
}

int __wrap_bind(int fd, const sockaddr* address, socklen_t length) {
  if (nextCall("bind") == FaultKind::fail) return failWith(EADDRINUSE);
  return __real_bind(fd, address, length);
}

int __wrap_connect(int fd, const sockaddr* address, socklen_t length) {
  switch (nextCall("connect")) {
    case FaultKind::none:
    case FaultKind::shortened:
    case FaultKind::fullSendPath: return __real_connect(fd, address, length);
    case FaultKind::fail: return failWith(ECONNREFUSED);
    case FaultKind::interrupt:
      // The system goes on connecting after an interrupted connect.
      __real_connect(fd, address, length);
      return failWith(EINTR);
  }
  return -1;
}

int __wrap_fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  const int argument = va_arg(arguments, int);
  va_end(arguments);
  if (nextCall("fcntl") == FaultKind::fail) return failWith(EBADF);
  return __real_fcntl(fd, command, argument);
}

int __wrap_getsockopt(int fd, int level, int name, void* value, socklen_t* length) {
  if (nextCall("getsockopt") == FaultKind::fail) return failWith(ENOPROTOOPT);
  return __real_getsockopt(fd, level, name, value, length);
}

int __wrap_getpeername(int fd, sockaddr* address, socklen_t* length) {
  if (nextCall("getpeername") == FaultKind::fail) return failWith(ENOTCONN);
  return __real_getpeername(fd, address, length);
}

int __wrap_setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
  if (nextCall("setsockopt") == FaultKind::fail) return failWith(ENOPROTOOPT);
  return __real_setsockopt(fd, level, name, value, length);
}

ssize_t __wrap_send(int fd, const void* bytes, size_t length, int flags) {
  switch (nextCall("send")) {
    case FaultKind::none: break;
    case FaultKind::fail: return failWith(ECONNRESET);
    case FaultKind::shortened: return __real_send(fd, bytes, length > 1 ? length / 2 : length, flags);
    case FaultKind::interrupt: return failWith(EINTR);
    case FaultKind::fullSendPath: sendPathFullUntil = Clock::now() + bravik::test::kFullSendPathFor; break;
  }
  if (Clock::now() < sendPathFullUntil) {
    if ((flags & MSG_DONTWAIT) != 0) return failWith(EAGAIN);
    // A signal comes while the send waits for room.
    pauseWhileFull(kSignalInterval);
    if (Clock::now() < sendPathFullUntil) return failWith(EINTR);
  }
  return __real_send(fd, bytes, length, flags);
}

ssize_t __wrap_recv(int fd, void* buffer, size_t length, int flags) {
  switch (nextCall("recv")) {
    case FaultKind::none: return __real_recv(fd, buffer, length, flags);
    case FaultKind::fail: return failWith(ECONNRESET);
    case FaultKind::shortened: return __real_recv(fd, buffer, length > 1 ? 1 : length, flags);
    case FaultKind::interrupt: return failWith(EINTR);
    case FaultKind::fullSendPath: return __real_recv(fd, buffer, length, flags);
  }
  return -1;
}

int __wrap_poll(pollfd* entries, nfds_t count, int timeout) {
  switch (nextCall("poll")) {
    case FaultKind::none:
    case FaultKind::shortened:
    case FaultKind::fullSendPath: break;
    case FaultKind::fail: return failWith(ENOMEM);
    case FaultKind::interrupt: return failWith(EINTR);
  }
  const bool waitsForRoom = count == 1 && (entries[0].events & POLLOUT) != 0;
  if (waitsForRoom && Clock::now() < sendPathFullUntil) {
    // No room comes while the path is full; a wait that outlasts it goes on as usual.
    const auto waited = pauseWhileFull(std::chrono::milliseconds{timeout});
    if (Clock::now() < sendPathFullUntil) return 0;
    timeout = std::max(0, timeout - static_cast<int>(waited.count()));
  }
  return __real_poll(entries, count, timeout);
}

int __wrap_close(int fd) {
  const FaultKind kind = nextCall("close");
  const int result = __real_close(fd);
  if (kind == FaultKind::fail) return failWith(EIO);
  if (kind == FaultKind::interrupt) return failWith(EINTR);
  return result;
}

int __wrap_nanosleep(const timespec* duration, timespec* left) {
  if (nextCall("nanosleep") != FaultKind::none) {
    if (left != nullptr) *left = *duration;
    return failWith(EINTR);
  }
  return __real_nanosleep(duration, left);
}

}  // extern "C"
