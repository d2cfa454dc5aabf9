// ICMP echo (IcmpCreateFile, IcmpSendEcho, IcmpCloseHandle) over a Linux
// ICMP datagram socket ("ping" socket, SOCK_DGRAM/IPPROTO_ICMP, allowed by
// net.ipv4.ping_group_range), or a raw ICMP socket where the datagram kind
// is refused and the process may open raw sockets. The module "ICMP.DLL"
// (platform/icmp) exports these calls by name for programs that load it.
//
// Each echo gets a socket of its own, so echoes on several threads at once
// do not see each other's replies; the wait for the reply is on the host's
// clock (real network traffic), bounded by the caller's time-out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/iphelper/ip_helper.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/base/win_types.h"

typedef uint32_t IPAddr;

// IP status codes of the echo reply.
inline constexpr ULONG_PTR IP_STATUS_BASE = 11000;
inline constexpr DWORD IP_SUCCESS = 0;
inline constexpr DWORD IP_BUF_TOO_SMALL = 11001;
inline constexpr DWORD IP_DEST_NET_UNREACHABLE = 11002;
inline constexpr DWORD IP_DEST_HOST_UNREACHABLE = 11003;
inline constexpr DWORD IP_REQ_TIMED_OUT = 11010;
inline constexpr DWORD IP_TTL_EXPIRED_TRANSIT = 11013;
inline constexpr DWORD IP_GENERAL_FAILURE = 11050;

struct IP_OPTION_INFORMATION {
  BYTE Ttl;
  BYTE Tos;
  BYTE Flags;
  BYTE OptionsSize;
  BYTE* OptionsData;
};
typedef IP_OPTION_INFORMATION* PIP_OPTION_INFORMATION;

struct ICMP_ECHO_REPLY {
  IPAddr Address;       // the replying address, network order
  ULONG Status;         // IP_SUCCESS or an IP_* status
  ULONG RoundTripTime;  // ms
  uint16_t DataSize;
  uint16_t Reserved;
  void* Data;  // the echoed data, within the caller's reply buffer
  IP_OPTION_INFORMATION Options;
};
typedef ICMP_ECHO_REPLY* PICMP_ECHO_REPLY;
static_assert(offsetof(ICMP_ECHO_REPLY, Status) == 4);
static_assert(offsetof(ICMP_ECHO_REPLY, RoundTripTime) == 8);
static_assert(offsetof(ICMP_ECHO_REPLY, DataSize) == 12);
static_assert(offsetof(ICMP_ECHO_REPLY, Data) == 16);
static_assert(offsetof(ICMP_ECHO_REPLY, Options) == 16 + sizeof(void*));
static_assert(sizeof(ICMP_ECHO_REPLY) == 16 + 2 * sizeof(void*) + (sizeof(void*) == 8 ? 8 : 4));

// A handle for echoes; INVALID_HANDLE_VALUE when none can be had.
HANDLE IcmpCreateFile();
// FALSE (ERROR_INVALID_HANDLE) for a handle that is not open.
BOOL IcmpCloseHandle(HANDLE icmpHandle);
// Sends one echo request with `requestSize` bytes of `requestData` to
// `destination` (network order), with the TTL and type of service of
// `options` (TTL 128 without), and waits up to `timeoutMs` for its reply.
// Returns the number of replies in `replyBuffer` (0 or 1). The buffer must
// hold an ICMP_ECHO_REPLY, the request data and 8 bytes more for an ICMP
// error; when smaller, nothing is sent or written, 0 with
// ERROR_INSUFFICIENT_BUFFER. With a reply buffer big enough the first
// record's Status is written in every case: IP_SUCCESS for an echo reply
// from the destination, IP_DEST_NET_UNREACHABLE when there is no route,
// IP_DEST_HOST_UNREACHABLE or IP_TTL_EXPIRED_TRANSIT for an ICMP error
// about this echo, IP_REQ_TIMED_OUT when nothing came; GetLastError gives
// the same status when 0 is returned.
DWORD IcmpSendEcho(HANDLE icmpHandle, IPAddr destination, LPVOID requestData, WORD requestSize,
                   PIP_OPTION_INFORMATION options, LPVOID replyBuffer, DWORD replySize, DWORD timeoutMs);

namespace win32 {

// One ICMP message as a socket hands it over, read from outside input.
struct IcmpMessage {
  enum class Kind { kEchoReply, kDestinationUnreachable, kTimeExceeded, kOther };
  Kind kind = Kind::kOther;
  // The echo's identifier and sequence number: of the reply itself, or of
  // the request quoted in an error message.
  uint16_t id = 0;
  uint16_t sequence = 0;
  // For an error message: the destination of the quoted request (network order).
  uint32_t quotedDestination = 0;
  BYTE ttl = 0;  // of the carrying IP header, 0 when there was none
  const BYTE* data = nullptr;  // an echo reply's data, within the bytes given
  size_t dataSize = 0;
};

// Reads the bytes of one received message: an IPv4 header first when
// `withIpHeader` (raw sockets), then the ICMP message. False for anything
// short, malformed or with a wrong ICMP checksum; an error message is read
// only as far as it quotes an IPv4 header and the first 8 bytes of an echo
// request.
bool ParseIcmpMessage(const BYTE* bytes, size_t size, bool withIpHeader, IcmpMessage* message);

// The Internet checksum (ones' complement sum) of the bytes.
uint16_t InternetChecksum(const BYTE* bytes, size_t size);

}  // namespace win32
