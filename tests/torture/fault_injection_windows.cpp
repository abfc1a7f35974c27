// The Winsock table of the torture build: every call counts on the armed thread, and the chosen
// one fails (or, for a send or receive, moves fewer bytes) as Winsock itself would report it.
#include "torture/fault_injection.h"

#include "platform/winsock_calls.h"

namespace bravik::test {
namespace {

bool fails(const char* name) { return nextCall(name) == FaultKind::fail; }

int failWith(int error) {
  ::WSASetLastError(error);
  return SOCKET_ERROR;
}

int WSAAPI startup(WORD version, LPWSADATA data) {
  if (fails("WSAStartup")) return WSASYSNOTREADY;
  return ::WSAStartup(version, data);
}

SOCKET WSAAPI openSocket(int family, int type, int protocol) {
  if (fails("socket")) {
    ::WSASetLastError(WSAEMFILE);
    return INVALID_SOCKET;
  }
  return ::socket(family, type, protocol);
}

unsigned long WSAAPI inetAddr(const char* text) { return fails("inet_addr") ? INADDR_NONE : ::inet_addr(text); }

int WSAAPI bindTo(SOCKET socket, const sockaddr* address, int length) {
  return fails("bind") ? failWith(WSAEADDRINUSE) : ::bind(socket, address, length);
}

int WSAAPI ioctlSocket(SOCKET socket, long command, u_long* argument) {
  return fails("ioctlsocket") ? failWith(WSAENETDOWN) : ::ioctlsocket(socket, command, argument);
}

int WSAAPI connectTo(SOCKET socket, const sockaddr* address, int length) {
  return fails("connect") ? failWith(WSAECONNREFUSED) : ::connect(socket, address, length);
}

int WSAAPI selectReady(int count, fd_set* readable, fd_set* writable, fd_set* failed, PTIMEVAL wait) {
  return fails("select") ? failWith(WSAENETDOWN) : ::select(count, readable, writable, failed, wait);
}

int WSAAPI socketOption(SOCKET socket, int level, int name, char* value, int* length) {
  return fails("getsockopt") ? failWith(WSAENETDOWN) : ::getsockopt(socket, level, name, value, length);
}

int WSAAPI peerName(SOCKET socket, sockaddr* address, int* length) {
  return fails("getpeername") ? failWith(WSAENOTCONN) : ::getpeername(socket, address, length);
}

int WSAAPI sendBytes(SOCKET socket, const char* bytes, int length, int flags) {
  switch (nextCall("send")) {
    case FaultKind::fail: return failWith(WSAECONNRESET);
    case FaultKind::shortened: return ::send(socket, bytes, length > 1 ? length / 2 : length, flags);
    case FaultKind::none:
    case FaultKind::interrupt:
    case FaultKind::fullSendPath: break;
  }
  return ::send(socket, bytes, length, flags);
}

int WSAAPI receiveBytes(SOCKET socket, char* buffer, int length, int flags) {
  switch (nextCall("recv")) {
    case FaultKind::fail: return failWith(WSAECONNRESET);
    case FaultKind::shortened: return ::recv(socket, buffer, length > 1 ? 1 : length, flags);
    case FaultKind::none:
    case FaultKind::interrupt:
    case FaultKind::fullSendPath: break;
  }
  return ::recv(socket, buffer, length, flags);
}

int WSAAPI postReceive(SOCKET socket, LPWSABUF buffers, DWORD count, LPDWORD received, LPDWORD flags,
                       LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine) {
  switch (nextCall("WSARecv")) {
    case FaultKind::fail: return failWith(WSAECONNRESET);
    case FaultKind::shortened: {
      // A one-byte buffer: the rest of the reply stays for the receives that follow.
      WSABUF first{buffers[0].len > 1 ? 1 : buffers[0].len, buffers[0].buf};
      return ::WSARecv(socket, &first, 1, received, flags, overlapped, routine);
    }
    case FaultKind::none:
    case FaultKind::interrupt:
    case FaultKind::fullSendPath: break;
  }
  return ::WSARecv(socket, buffers, count, received, flags, overlapped, routine);
}

int WSAAPI postSend(SOCKET socket, LPWSABUF buffers, DWORD count, LPDWORD sent, DWORD flags, LPWSAOVERLAPPED overlapped,
                    LPWSAOVERLAPPED_COMPLETION_ROUTINE routine) {
  switch (nextCall("WSASend")) {
    case FaultKind::fail: return failWith(WSAECONNRESET);
    case FaultKind::shortened: {
      // Half the bytes: the rest is sent by the sends that follow.
      WSABUF half{buffers[0].len > 1 ? buffers[0].len / 2 : buffers[0].len, buffers[0].buf};
      return ::WSASend(socket, &half, 1, sent, flags, overlapped, routine);
    }
    case FaultKind::none:
    case FaultKind::interrupt:
    case FaultKind::fullSendPath: break;
  }
  return ::WSASend(socket, buffers, count, sent, flags, overlapped, routine);
}

// Fails after the real call, so that a receive under way has still ended when it reports.
BOOL WSAAPI overlappedResult(SOCKET socket, LPWSAOVERLAPPED overlapped, LPDWORD count, BOOL wait, LPDWORD flags) {
  const bool fail = fails("WSAGetOverlappedResult");
  const BOOL result = ::WSAGetOverlappedResult(socket, overlapped, count, wait, flags);
  if (!fail) return result;
  ::WSASetLastError(WSAECONNRESET);
  return FALSE;
}

BOOL WINAPI cancelIo(HANDLE handle, LPOVERLAPPED overlapped) {
  if (fails("CancelIoEx")) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return ::CancelIoEx(handle, overlapped);
}

HANDLE WINAPI createEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (fails("CreateEventW")) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return ::CreateEventW(attributes, manualReset, initialState, name);
}

DWORD WINAPI waitForObject(HANDLE handle, DWORD milliseconds) {
  if (fails("WaitForSingleObject")) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return ::WaitForSingleObject(handle, milliseconds);
}

int WSAAPI shutDown(SOCKET socket, int how) {
  return fails("shutdown") ? failWith(WSAENOTCONN) : ::shutdown(socket, how);
}

// Fails after closing, as a close that reports an error has still let the socket go.
int WSAAPI closeSocket(SOCKET socket) {
  const bool fail = fails("closesocket");
  const int result = ::closesocket(socket);
  return fail ? failWith(WSAENETDOWN) : result;
}

}  // namespace

bool canInject(FaultKind kind) { return kind != FaultKind::interrupt && kind != FaultKind::fullSendPath; }

}  // namespace bravik::test

namespace bravik::platform {

const WinsockCalls winsockCalls{
    .startup = test::startup,
    .socket = test::openSocket,
    .inetAddr = test::inetAddr,
    .bind = test::bindTo,
    .ioctlSocket = test::ioctlSocket,
    .connect = test::connectTo,
    .select = test::selectReady,
    .getSocketOption = test::socketOption,
    .getPeerName = test::peerName,
    .send = test::sendBytes,
    .receive = test::receiveBytes,
    .postReceive = test::postReceive,
    .postSend = test::postSend,
    .overlappedResult = test::overlappedResult,
    .cancelIo = test::cancelIo,
    .createEvent = test::createEvent,
    .waitForObject = test::waitForObject,
    .shutdown = test::shutDown,
    .closeSocket = test::closeSocket,
};

}  // namespace bravik::platform
