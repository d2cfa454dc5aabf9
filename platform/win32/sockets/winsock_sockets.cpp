// Windows Sockets stream sockets; see winsock_sockets.h.
#include "platform/win32/sockets/winsock_sockets.h"

#include "platform/win32/devices/device_files.h"
#include "platform/win32/sockets/stream_socket.h"

namespace {

// Maps the Windows socket calls onto StreamSocket objects kept in the handle table. Calls on an
// existing socket look it up with Find first; the stream methods return zero or a Windows Sockets
// code, which Fail stores as the thread's last error.
int Fail(int error) {
  SetLastError(static_cast<DWORD>(error));
  return SOCKET_ERROR;
}

// The cast gives null for a handle of another kind of device, and the shared pointer keeps the
// stream alive during a call even if its handle is closed meanwhile.
std::shared_ptr<win32::StreamSocket> Find(SOCKET s) {
  return std::dynamic_pointer_cast<win32::StreamSocket>(win32::LookupDevice(reinterpret_cast<HANDLE>(s)));
}

}  // namespace

SOCKET socket(int family, int type, int protocol) {
  if (!win32::detail::WinsockStarted()) {
    Fail(WSANOTINITIALISED);
    return INVALID_SOCKET;
  }
  if (family != AF_INET_WIN) {
    Fail(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  if (type != SOCK_STREAM_WIN || (protocol != 0 && protocol != IPPROTO_TCP_WIN)) {
    Fail(WSAEPROTONOSUPPORT);
    return INVALID_SOCKET;
  }
  int error = 0;
  auto opened = win32::StreamSocket::Open(&error);
  if (!opened) {
    Fail(error);
    return INVALID_SOCKET;
  }
  return reinterpret_cast<SOCKET>(win32::AddDeviceHandle(std::move(opened)));
}

int connect(SOCKET s, const SOCKADDR* name, int length) {
  auto stream = Find(s);
  if (!stream) return Fail(WSAENOTSOCK);
  if (name == nullptr || length < static_cast<int>(sizeof(SOCKADDR_IN))) return Fail(10014);  // WSAEFAULT
  const auto* address = reinterpret_cast<const SOCKADDR_IN*>(name);
  if (address->sin_family != AF_INET_WIN) return Fail(WSAEAFNOSUPPORT);
  // Address and port are already in network order, as Connect expects, so neither is swapped.
  const int error = stream->Connect(address->sin_addr.s_addr, address->sin_port);
  return error == 0 ? 0 : Fail(error);
}

int shutdown(SOCKET s, int how) {
  auto stream = Find(s);
  if (!stream) return Fail(WSAENOTSOCK);
  const int error = stream->Shutdown(how);
  return error == 0 ? 0 : Fail(error);
}

int closesocket(SOCKET s) {
  // Checked before closing, so that a handle which is not a stream socket is refused and stays
  // open.
  if (!Find(s)) return Fail(WSAENOTSOCK);
  return CloseHandle(reinterpret_cast<HANDLE>(s)) ? 0 : Fail(WSAENOTSOCK);
}
