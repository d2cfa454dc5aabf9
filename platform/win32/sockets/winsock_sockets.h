// Windows Sockets stream sockets over Linux sockets (stream_socket.h):
// socket, connect, shutdown, closesocket, with the Windows records and
// constants. A SOCKET is a handle of the handle table, so ReadFile and
// WriteFile (device_files.h), with or without an OVERLAPPED, read and
// write it. Only IPv4 TCP stream sockets are made. Errors are Windows
// Sockets codes, from WSAGetLastError (winsock.h) as from GetLastError.
#pragma once

#include <cstdint>

#include "platform/win32/sockets/winsock.h"

typedef UINT_PTR SOCKET;
inline constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);
inline constexpr int SOCKET_ERROR = -1;

inline constexpr int AF_INET_WIN = 2;
inline constexpr int SOCK_STREAM_WIN = 1;
inline constexpr int IPPROTO_TCP_WIN = 6;
inline constexpr int SD_RECEIVE = 0;
inline constexpr int SD_SEND = 1;
inline constexpr int SD_BOTH = 2;

inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;

struct IN_ADDR_WIN {
  uint32_t s_addr;  // network order
};
struct SOCKADDR_IN {
  int16_t sin_family;
  uint16_t sin_port;  // network order
  IN_ADDR_WIN sin_addr;
  char sin_zero[8];
};
static_assert(sizeof(SOCKADDR_IN) == 16);
struct SOCKADDR {
  uint16_t sa_family;
  char sa_data[14];
};

constexpr uint16_t htons_win(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// A TCP stream socket (AF_INET, SOCK_STREAM, IPPROTO_TCP or 0);
// INVALID_SOCKET otherwise, or without Windows Sockets started
// (WSANOTINITIALISED).
SOCKET socket(int family, int type, int protocol);
// Connects to an IPv4 address (SOCKADDR_IN); 0 or SOCKET_ERROR.
int connect(SOCKET s, const SOCKADDR* name, int length);
int shutdown(SOCKET s, int how);
// Closes the handle; a pending read on it completes (aborted) first.
int closesocket(SOCKET s);
