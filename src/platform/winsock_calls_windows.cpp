#include "platform/winsock_calls.h"

namespace bravik::platform {

const WinsockCalls winsockCalls{
    .startup = ::WSAStartup,
    .socket = ::socket,
    .inetAddr = ::inet_addr,
    .bind = ::bind,
    .ioctlSocket = ::ioctlsocket,
    .connect = ::connect,
    .select = ::select,
    .getSocketOption = ::getsockopt,
    .getPeerName = ::getpeername,
    .send = ::send,
    .receive = ::recv,
    .postReceive = ::WSARecv,
    .postSend = ::WSASend,
    .overlappedResult = ::WSAGetOverlappedResult,
    .cancelIo = ::CancelIoEx,
    .createEvent = ::CreateEventW,
    .waitForObject = ::WaitForSingleObject,
    .shutdown = ::shutdown,
    .closeSocket = ::closesocket,
};

}  // namespace bravik::platform
