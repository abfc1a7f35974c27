#include "platform/winsock_calls.h"

namespace bravik::platform {

const WinsockCalls winsockCalls{
    ::WSAStartup,  ::socket,         ::inet_addr, ::bind,    ::ioctlsocket,
    ::connect,     ::select,         ::getsockopt, ::getpeername, ::send,
    ::recv,        ::WSARecv,        ::WSAGetOverlappedResult, ::CancelIoEx, ::CreateEventW,
    ::WaitForSingleObject, ::shutdown, ::closesocket,
};

}  // namespace bravik::platform
