// The TCP stream socket behind a SOCKET handle (winsock_sockets.h): a
// device of the handle table, so ReadFile and WriteFile reach it as
// Windows lets them reach a socket.
//
// A read takes what has arrived at once; when nothing has, an overlapped
// read is pending and the socket's watcher thread completes it when data
// or the end of the connection comes (0 bytes), on the OVERLAPPED's event.
// A write sends everything before it returns (it completes at once).
//
// The peer is outside the one clock. On virtual time a pending read holds
// virtual time for up to kPeerHoldMs of real time, so that a peer's answer
// on its way is not overtaken by a time-out of the virtual clock; a peer
// still silent after that lets virtual time run on (its reader's waits time
// out). Closing the socket completes a pending read (aborted) before it
// returns, so no read writes into a buffer after its owner gave up.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/devices/device_files.h"

namespace win32 {

inline constexpr unsigned kPeerHoldMs = 5000;

class StreamSocket : public DeviceFile {
 public:
  // A new TCP socket over IPv4; null with the Windows Sockets error.
  static std::shared_ptr<StreamSocket> Open(int* wsaError);
  ~StreamSocket() override;

  // Both in network order. 0, or the Windows Sockets error.
  int Connect(uint32_t address, uint16_t port);
  // 0 (receive), 1 (send), 2 (both).
  int Shutdown(int how);

  DWORD Read(void* data, DWORD size, OVERLAPPED* overlapped, DWORD* bytes) override;
  DWORD Write(const void* data, DWORD size, DWORD* bytes) override;
  DWORD Control(DWORD, const void*, DWORD, void*, DWORD, DWORD*) override { return ERROR_NOT_SUPPORTED; }
  void Cancel() override;
  void Close() override;

  struct State;

 private:
  explicit StreamSocket(int fd);
  std::shared_ptr<State> state_;
};

}  // namespace win32
