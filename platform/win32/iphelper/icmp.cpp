// IcmpCreateFile, IcmpSendEcho and IcmpCloseHandle over ICMP sockets; see icmp.h.
#include "platform/win32/iphelper/icmp.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <algorithm>

namespace {

// Sends one ICMP echo per call and reports a single outcome for it. IcmpSendEcho checks the handle
// and the reply buffer, opens a socket, builds and sends the request, then reads messages until
// one matches or the deadline passes. ParseIcmpMessage turns the received bytes into the fields
// compared there, and InternetChecksum serves both the sending and the receiving side. A handle
// holds no socket: g_files, under g_filesLock, just records which handles are open, and
// g_nextSequence is the other state that calls share.
constexpr BYTE kEchoReply = 0;
constexpr BYTE kDestinationUnreachable = 3;
constexpr BYTE kEchoRequest = 8;
constexpr BYTE kTimeExceeded = 11;
constexpr size_t kIcmpHeaderSize = 8;
constexpr size_t kErrorRoom = 8;  // what an ICMP error needs beyond the reply record

struct IcmpFile {};

std::mutex g_filesLock;
std::set<IcmpFile*> g_files;

bool IsOpen(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_filesLock);
  return g_files.count(static_cast<IcmpFile*>(handle)) != 0;
}

uint16_t Read16(const BYTE* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// An ICMP socket: the datagram kind, else a raw one. `raw` tells which.
int OpenIcmpSocket(bool* raw) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  *raw = false;
  // Just a refusal for lack of permission leads to the raw attempt; other failures, such as
  // running out of descriptors, go back to the caller as a negative descriptor.
  if (fd < 0 && (errno == EACCES || errno == EPERM)) {
    fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    *raw = true;
  }
  return fd;
}

// Shared by all threads; after 65535 it wraps to 0, which is an ordinary sequence number here.
std::atomic<uint16_t> g_nextSequence{1};

// Echo identifiers of raw sockets: the datagram kind has the kernel's.
uint16_t RawIdentifier(int fd) { return static_cast<uint16_t>(getpid() * 31 + fd); }

// Puts the same status in the record and in the last error; the 0 it returns is IcmpSendEcho's
// count of replies, so callers return it directly. The record must already be known to fit the
// buffer.
DWORD Fail(PICMP_ECHO_REPLY reply, DWORD status) {
  reply->Status = status;
  SetLastError(status);
  return 0;
}

}  // namespace

namespace win32 {

// Adds big-endian 16-bit words, folds the carries back in and complements. The bytes 08 00 00 00
// 00 00 00 01 sum to 0x0801 and give 0xF7FE; with that stored in bytes 2 and 3 the sum is 0xFFFF
// and the result 0, which is what ParseIcmpMessage tests for.
uint16_t InternetChecksum(const BYTE* bytes, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum += Read16(bytes + i);
  // An odd last byte counts as the high half of a word whose low half is zero.
  if (size % 2 != 0) sum += static_cast<uint32_t>(bytes[size - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

bool ParseIcmpMessage(const BYTE* bytes, size_t size, bool withIpHeader, IcmpMessage* message) {
  if (bytes == nullptr || message == nullptr) return false;
  *message = IcmpMessage{};
  if (withIpHeader) {
    if (size < 20 || (bytes[0] >> 4) != 4) return false;
    // The low four bits count 32-bit words: 5 means 20 bytes, the least IPv4 allows, and 15 means
    // 60 bytes.
    const size_t headerSize = static_cast<size_t>(bytes[0] & 0x0F) * 4;
    if (headerSize < 20 || headerSize > size || bytes[9] != IPPROTO_ICMP) return false;
    message->ttl = bytes[8];
    bytes += headerSize;
    size -= headerSize;
  }
  if (size < kIcmpHeaderSize || InternetChecksum(bytes, size) != 0) return false;
  const BYTE type = bytes[0];
  if (type == kEchoReply) {
    message->kind = IcmpMessage::Kind::kEchoReply;
    message->id = Read16(bytes + 4);
    message->sequence = Read16(bytes + 6);
    message->data = bytes + kIcmpHeaderSize;
    message->dataSize = size - kIcmpHeaderSize;
    return true;
  }
  if (type != kDestinationUnreachable && type != kTimeExceeded) return true;  // kOther
  // The quoted request: its IPv4 header and the first 8 bytes of the echo.
  const BYTE* quoted = bytes + kIcmpHeaderSize;
  const size_t quotedSize = size - kIcmpHeaderSize;
  if (quotedSize < 20 || (quoted[0] >> 4) != 4) return false;
  const size_t quotedHeader = static_cast<size_t>(quoted[0] & 0x0F) * 4;
  // With a plain 20-byte quoted header, at least 28 quoted bytes must be there, so the reads up to
  // echo + 7 below stay inside the message.
  if (quotedHeader < 20 || quotedHeader + kIcmpHeaderSize > quotedSize || quoted[9] != IPPROTO_ICMP) return false;
  const BYTE* echo = quoted + quotedHeader;
  if (echo[0] != kEchoRequest) return true;  // about another message: kOther
  message->kind = type == kTimeExceeded ? IcmpMessage::Kind::kTimeExceeded
                                        : IcmpMessage::Kind::kDestinationUnreachable;
  // Bytes 16 to 19 of an IPv4 header are the destination. They are copied unswapped, so the value
  // stays in network order and compares directly with an IPAddr.
  std::memcpy(&message->quotedDestination, quoted + 16, 4);
  message->id = Read16(echo + 4);
  message->sequence = Read16(echo + 6);
  return true;
}

}  // namespace win32

HANDLE IcmpCreateFile() {
  auto* file = new IcmpFile;
  std::lock_guard<std::mutex> lock(g_filesLock);
  g_files.insert(file);
  return file;
}

BOOL IcmpCloseHandle(HANDLE icmpHandle) {
  std::lock_guard<std::mutex> lock(g_filesLock);
  auto* file = static_cast<IcmpFile*>(icmpHandle);
  // The pointer is looked up by value before anything is freed, so a handle that is not in the set
  // is refused without being touched.
  if (g_files.erase(file) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete file;
  return TRUE;
}

DWORD IcmpSendEcho(HANDLE icmpHandle, IPAddr destination, LPVOID requestData, WORD requestSize,
                   PIP_OPTION_INFORMATION options, LPVOID replyBuffer, DWORD replySize, DWORD timeoutMs) {
  if (!IsOpen(icmpHandle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (replyBuffer == nullptr || (requestSize != 0 && requestData == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // On a 64-bit build the record takes 40 bytes, so an echo of 32 data bytes needs 40 + 32 + 8 =
  // 80.
  if (replySize < sizeof(ICMP_ECHO_REPLY) + requestSize + kErrorRoom) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  auto* reply = static_cast<PICMP_ECHO_REPLY>(replyBuffer);
  // Clears the record first, so a failure with no replying host leaves Address and the other
  // fields at 0 beside the Status.
  std::memset(reply, 0, sizeof *reply);
  bool raw = false;
  const int fd = OpenIcmpSocket(&raw);
  if (fd < 0) return Fail(reply, IP_GENERAL_FAILURE);
  const int ttl = options != nullptr ? options->Ttl : 128;
  const int tos = options != nullptr ? options->Tos : 0;
  setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
  setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof tos);

  const uint16_t sequence = g_nextSequence++;
  const uint16_t id = raw ? RawIdentifier(fd) : 0;
  std::basic_string<BYTE> request(kIcmpHeaderSize, 0);
  request[0] = kEchoRequest;
  request[4] = static_cast<BYTE>(id >> 8);
  request[5] = static_cast<BYTE>(id);
  request[6] = static_cast<BYTE>(sequence >> 8);
  request[7] = static_cast<BYTE>(sequence);
  request.append(static_cast<const BYTE*>(requestData), requestSize);
  // Computed while bytes 2 and 3 are still zero, as the checksum field must be when the sum is
  // taken.
  const uint16_t checksum = win32::InternetChecksum(request.data(), request.size());
  request[2] = static_cast<BYTE>(checksum >> 8);
  request[3] = static_cast<BYTE>(checksum);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = destination;
  const auto start = std::chrono::steady_clock::now();
  if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
    // Saved before close, which may change errno.
    const int error = errno;
    close(fd);
    return Fail(reply, error == ENETUNREACH ? IP_DEST_NET_UNREACHABLE
                       : error == EHOSTUNREACH ? IP_DEST_HOST_UNREACHABLE
                                               : IP_GENERAL_FAILURE);
  }
  // The datagram kind tells the kernel's identifier through its bound port.
  uint16_t expectedId = id;
  // Asked after sendto, because an unbound socket has been given its port by then. The port is
  // swapped to host order to match what Read16 yields.
  if (!raw) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    expectedId = ntohs(local.sin_port);
  }
  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  BYTE received[1500];
  for (;;) {
    // Worked out anew each round, so unrelated messages cannot stretch the wait. Less than a whole
    // millisecond rounds down to 0 and ends it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t size = recvfrom(fd, received, sizeof received, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (size <= 0) continue;
    win32::IcmpMessage message;
    if (!win32::ParseIcmpMessage(received, static_cast<size_t>(size), raw, &message)) continue;
    // A raw socket also sees ICMP traffic meant for other programs on the host, so both numbers
    // must match.
    if (message.id != expectedId || message.sequence != sequence) continue;
    if (message.kind == win32::IcmpMessage::Kind::kEchoReply) {
      if (from.sin_addr.s_addr != destination) continue;
      const auto elapsed = std::chrono::steady_clock::now() - start;
      reply->Address = from.sin_addr.s_addr;
      reply->Status = IP_SUCCESS;
      reply->RoundTripTime =
          static_cast<ULONG>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
      // Never copies more than requestSize, the room the size check reserved behind the record.
      const size_t dataSize = std::min<size_t>(message.dataSize, requestSize);
      BYTE* data = reinterpret_cast<BYTE*>(reply + 1);
      std::memcpy(data, message.data, dataSize);
      reply->DataSize = static_cast<uint16_t>(dataSize);
      reply->Data = data;
      reply->Options.Ttl = message.ttl;
      close(fd);
      return 1;
    }
    // An error usually comes from a router on the way, so the quoted destination is compared
    // instead of the sender, and the sender is reported as Address.
    if (message.kind != win32::IcmpMessage::Kind::kOther && message.quotedDestination == destination) {
      reply->Address = from.sin_addr.s_addr;
      close(fd);
      return Fail(reply, message.kind == win32::IcmpMessage::Kind::kTimeExceeded ? IP_TTL_EXPIRED_TRANSIT
                                                                                  : IP_DEST_HOST_UNREACHABLE);
    }
  }
  close(fd);
  return Fail(reply, IP_REQ_TIMED_OUT);
}
