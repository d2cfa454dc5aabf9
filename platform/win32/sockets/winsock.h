// Windows Sockets start-up and the IPv4 name calls the programs use
// (WSAStartup, WSACleanup, inet_addr, gethostbyname), over Linux sockets.
//
// gethostbyname resolves with getaddrinfo (IPv4 only) and answers in a
// record of the calling thread, so two threads may look names up at once;
// the record stays valid until the thread's next call.
#pragma once

#include <cstdint>

#include "platform/win32/base/win_types.h"

inline constexpr int WSADESCRIPTION_LEN = 256;
inline constexpr int WSASYS_STATUS_LEN = 128;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr uint32_t INADDR_NONE_WIN = 0xFFFFFFFFu;

constexpr WORD MAKEWORD(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }
constexpr BYTE LOBYTE(WORD w) { return static_cast<BYTE>(w & 0xFF); }
constexpr BYTE HIBYTE(WORD w) { return static_cast<BYTE>(w >> 8); }

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  uint16_t iMaxSockets;
  uint16_t iMaxUdpDg;
  char* lpVendorInfo;
};
typedef WSADATA* LPWSADATA;

namespace win32 {
// The host record of gethostbyname (Windows' hostent).
struct HostEntry {
  char* h_name;
  char** h_aliases;
  int16_t h_addrtype;
  int16_t h_length;
  char** h_addr_list;  // IPv4 addresses, network order, null-terminated list
};
}  // namespace win32
typedef win32::HostEntry HOSTENT;

// Grants the version asked for up to 2.2 (the highest kept): 0, with
// wVersion the version granted; WSAVERNOTSUPPORTED for a major version 0.
// Every successful start-up counts until its WSACleanup.
int WSAStartup(WORD versionRequested, LPWSADATA data);
// 0; SOCKET_ERROR (-1) with WSANOTINITIALISED when no start-up is counted.
int WSACleanup();
int WSAGetLastError();

namespace win32::detail {
// Whether a start-up is counted (sockets need one).
bool WinsockStarted();
}  // namespace win32::detail

// The IPv4 address (network order) of dotted text ("a.b.c.d", also the
// shorter and hexadecimal forms); INADDR_NONE_WIN for any other text.
uint32_t inet_addr(const char* text);
// The IPv4 addresses of a name; nullptr (WSAHOST_NOT_FOUND) when it has none.
HOSTENT* gethostbyname(const char* name);
