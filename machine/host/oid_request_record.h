// The one request record by which user mode reaches a driver's OID
// handlers on a running machine, over the request socket the host serves
// in the machine root (<root>/sockets/ndis-requests: the folder 0700, the
// socket 0600, only the machine's own user is served).
//
// A request is the record followed by DataLength bytes: the start of the
// caller's buffer of BufferLength bytes (a set's data, or what a query
// finds in its buffer; the rest of the buffer is zero). The reply is the
// record with Result, Status, BytesDone and BytesNeeded filled, followed
// by DataLength bytes: what a query wrote (BytesWritten of them), nothing
// for a set. Fixed-width types only, little-endian as the machine is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace machine {

inline constexpr const char* kRequestSocketFolder = "sockets";
inline constexpr const char* kRequestSocketName = "ndis-requests";

inline constexpr uint32_t kOidRequestMagic = 0x44494F54;  // "TOID"
inline constexpr uint32_t kOidRequestVersion = 1;
// The largest buffer a request may carry.
inline constexpr uint32_t kOidRequestBufferMax = 64 * 1024;

enum OidRequestKind : uint32_t {
  kOidRequestQuery = 1,
  kOidRequestSet = 2,
};

// What became of the request; the NDIS status is meaningful only for
// kOidRequestDone.
enum OidRequestResult : uint32_t {
  kOidRequestDone = 0,        // the driver's handler answered
  kOidRequestMalformed = 1,   // bad magic, version or kind, or lengths that do not add up
  kOidRequestNoSuchCard = 2,  // no card in that slot, or it did not come up
};

struct OidRequestRecord {
  uint32_t Magic;
  uint32_t Version;
  uint32_t Kind;          // OidRequestKind
  uint32_t Slot;          // the card's PCI slot
  uint32_t Oid;
  uint32_t BufferLength;  // the caller's buffer, at most kOidRequestBufferMax
  uint32_t DataLength;    // bytes following the record
  uint32_t Result;        // reply: OidRequestResult
  uint32_t Status;        // reply: the handler's NDIS status
  uint32_t BytesDone;     // reply: BytesWritten of a query, BytesRead of a set
  uint32_t BytesNeeded;   // reply
  uint32_t Reserved;      // 0
};
static_assert(sizeof(OidRequestRecord) == 48);
static_assert(offsetof(OidRequestRecord, Oid) == 16);
static_assert(offsetof(OidRequestRecord, DataLength) == 24);
static_assert(offsetof(OidRequestRecord, Status) == 32);
static_assert(offsetof(OidRequestRecord, BytesNeeded) == 40);

}  // namespace machine
