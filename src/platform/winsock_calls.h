// The Winsock and kernel calls that the Windows platform file makes, taken through one table.
// The library's own table (winsock_calls_windows.cpp) holds the system's functions. A test build
// can link a table of its own in their place, to make each call fail or come back short in turn;
// nothing else reaches the table.
#pragma once

#include <winsock2.h>
#include <windows.h>

namespace bravik::platform {

struct WinsockCalls {
  decltype(&::WSAStartup) startup;
  decltype(&::socket) socket;
  decltype(&::inet_addr) inetAddr;
  decltype(&::bind) bind;
  decltype(&::ioctlsocket) ioctlSocket;
  decltype(&::connect) connect;
  decltype(&::select) select;
  decltype(&::getsockopt) getSocketOption;
  decltype(&::getpeername) getPeerName;
  decltype(&::send) send;
  decltype(&::recv) receive;
  decltype(&::WSARecv) postReceive;
  decltype(&::WSASend) postSend;
  decltype(&::WSAGetOverlappedResult) overlappedResult;
  decltype(&::CancelIoEx) cancelIo;
  decltype(&::CreateEventW) createEvent;
  decltype(&::WaitForSingleObject) waitForObject;
  decltype(&::shutdown) shutdown;
  decltype(&::closesocket) closeSocket;
};

// Defined once in every program: by winsock_calls_windows.cpp, or by a test's replacement.
extern const WinsockCalls winsockCalls;

}  // namespace bravik::platform
