// The one request record by which user mode reaches a driver's OID
// handlers and the machine's device tree on a running machine, over the
// request socket the host serves in the machine root
// (<root>/sockets/ndis-requests: the folder 0700, the socket 0600, only the
// machine's own user is served).
//
// A request is the record followed by DataLength bytes: the start of the
// caller's buffer of BufferLength bytes (a set's data, or what a query
// finds in its buffer; the rest of the buffer is zero). The reply is the
// record with Result, Status, BytesDone and BytesNeeded filled, followed
// by DataLength bytes: what a query wrote (BytesWritten of them), nothing
// for a set. Fixed-width types only, little-endian as the machine is.
//
// Every kind of request is one row of kRequestKinds below: the lengths its
// record may carry (checked before anything past the record is read) and
// whether its reply carries data. A kind without a row is refused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostlink {

inline constexpr const char* kRequestSocketFolder = "sockets";
inline constexpr const char* kRequestSocketName = "ndis-requests";

inline constexpr uint32_t kOidRequestMagic = 0x44494F54;  // "TOID"
inline constexpr uint32_t kOidRequestVersion = 1;
// The largest buffer a request may carry.
inline constexpr uint32_t kOidRequestBufferMax = 64 * 1024;

enum OidRequestKind : uint32_t {
  kOidRequestQuery = 1,
  kOidRequestSet = 2,
  // The device tree: stop the driver of an instance before user mode
  // removes it (data: the instance id, without a NUL; BufferLength equals
  // DataLength), and re-enumerate the tree (no data): every function of the
  // machine without an instance comes back as a new one and is started.
  // Slot and Oid are 0.
  kDeviceRequestStop = 3,
  kDeviceRequestReenumerate = 4,
  // The kernel services: start and stop a kernel driver's service (data:
  // the service name, without a NUL; BufferLength equals DataLength). The
  // reply's Status is the Win32 error of the start (ERROR_SUCCESS when it
  // started). Slot and Oid are 0.
  kServiceRequestStart = 5,
  kServiceRequestStop = 6,
  // The packet protocol driver's binding above the card in Slot, while the
  // driver runs bound to it. Send: data is one 802.3 frame (BufferLength
  // equals DataLength); the reply's Status is the send's completion status.
  // Receive: no data, BufferLength is the reader's buffer; the reply
  // carries the oldest frame the binding holds (cut to the buffer, with
  // BytesNeeded its whole length), or Status kPacketNoFrame and nothing.
  // Query and set: as kOidRequestQuery and kOidRequestSet, through the
  // binding. Reset: drops the frames the binding holds. Oid is 0 but for
  // query and set.
  kPacketRequestSend = 7,
  kPacketRequestReceive = 8,
  kPacketRequestQuery = 9,
  kPacketRequestSet = 10,
  kPacketRequestReset = 11,
  // The air: the data is a pcap file of 802.11 frames (link type 105
  // without an FCS, or 127 with radiotap; BufferLength equals DataLength),
  // played into the machine's air on the channel in Oid, its first frame
  // right away and the others at their offsets in the file (at most
  // kAirPlayMaxSpanUs after it). The reply comes once all are on the air:
  // Status NDIS_STATUS_SUCCESS and BytesDone the frames played, or
  // NDIS_STATUS_INVALID_DATA and nothing played for a file that does not
  // read, a channel without a centre frequency or too long a span. Slot 0.
  kAirRequestPlay = 12,
  // The five packet requests (7-11) again, on the binding of the packet
  // protocol driver "DERIro" above the card in Slot, which is its own
  // beside TqmPkt's (each has its own filter and its own queue of received
  // frames).
  kDeriroRequestSend = 13,
  kDeriroRequestReceive = 14,
  kDeriroRequestQuery = 15,
  kDeriroRequestSet = 16,
  kDeriroRequestReset = 17,
  // The device tree: start the driver of an instance that is in the
  // machine but stopped, as when a disabled device is enabled (data as
  // kDeviceRequestStop). The reply's Status is NDIS_STATUS_SUCCESS when
  // the driver came up (or was up), NDIS_STATUS_FAILURE when not.
  kDeviceRequestStart = 18,
  // An access point of the machine switched off: the [peer] of that name
  // (data: the name, without a NUL; BufferLength equals DataLength) leaves
  // the air now, as at its leave-at time. Result kOidRequestNoSuchCard for
  // a name that is no access point. Slot and Oid are 0.
  kAirRequestSwitchOff = 19,
  // The card in Slot pulled out of the machine (surprise removal): it is
  // gone from the bus, its driver is told and halted, and its device
  // instance is no longer in the machine. Result kOidRequestNoSuchCard for
  // a slot without a running card. No data; Oid is 0.
  kDeviceRequestPull = 20,
  // The five packet requests (7-11) again, on the binding of the 802.1X
  // SDK's protocol driver "aegisp" above the card in Slot (its own filter
  // and queue), and the oldest status indication of the miniport that
  // binding holds (no data, BufferLength the reader's buffer; the reply's
  // Status is the indication's status code and its data the indication's
  // buffer, or Status kPacketNoFrame and nothing).
  kAegispRequestSend = 21,
  kAegispRequestReceive = 22,
  kAegispRequestQuery = 23,
  kAegispRequestSet = 24,
  kAegispRequestReset = 25,
  kAegispRequestStatus = 26,
  // The packet VxD of the 9x family ("Packet", DERIRO9x.VXD): bind makes
  // its binding above the card in Slot (the VxD's bind device request), or
  // takes one more user of the one already there; unbind gives one user
  // back, and the binding goes with its last. Result kOidRequestNoSuchCard
  // for a slot without an up card (bind) or without the VxD's binding
  // (unbind). No data; Oid is 0.
  kVxdRequestBind = 27,
  kVxdRequestUnbind = 28,
  // The five packet requests (7-11) again, on the VxD's binding.
  kVxdRequestSend = 29,
  kVxdRequestReceive = 30,
  kVxdRequestQuery = 31,
  kVxdRequestSet = 32,
  kVxdRequestReset = 33,
  // An access point of the machine switched on: the [peer] of that name
  // (data as kAirRequestSwitchOff) comes on the air now, one described
  // "on-air no" or one switched off before; nothing for one on the air.
  // Result kOidRequestNoSuchCard for a name that is no access point.
  kAirRequestSwitchOn = 34,
};

// The longest a played file may last, first frame to last.
inline constexpr uint64_t kAirPlayMaxSpanUs = 5'000'000;
// The smallest pcap file: its header.
inline constexpr uint32_t kPcapHeaderSize = 24;

// The status of a receive that found no frame (NDIS_STATUS_PENDING).
inline constexpr uint32_t kPacketNoFrame = 0x00000103;
// The frames a send may carry: an 802.3 header, at most 1500 bytes after it.
inline constexpr uint32_t kPacketFrameMin = 14;
inline constexpr uint32_t kPacketFrameMax = 1514;

// The longest service name.
inline constexpr uint32_t kServiceNameMax = 256;

// The longest [peer] name.
inline constexpr uint32_t kPeerNameMax = 256;

// The longest device instance id (MAX_DEVICE_ID_LEN).
inline constexpr uint32_t kDeviceIdMax = 200;

// What became of the request; the NDIS status is meaningful only for
// kOidRequestDone.
enum OidRequestResult : uint32_t {
  kOidRequestDone = 0,        // the driver's handler answered
  kOidRequestMalformed = 1,   // bad magic, version or kind, or lengths that do not add up
  kOidRequestNoSuchCard = 2,  // no card in that slot, or it did not come up;
                              // no instance of that id in the machine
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

// What a kind of request may carry.
struct RequestKindRule {
  uint32_t kind;
  uint32_t bufferMin;  // BufferLength at least
  uint32_t bufferMax;  // and at most
  bool wholeBuffer;    // DataLength must equal BufferLength
  bool replyData;      // the reply carries what the request wrote in its buffer
};

// The request kinds the host serves, one row each.
inline constexpr RequestKindRule kRequestKinds[] = {
    {kOidRequestQuery, 0, kOidRequestBufferMax, false, true},
    {kOidRequestSet, 0, kOidRequestBufferMax, false, false},
    {kDeviceRequestStop, 1, kDeviceIdMax, true, false},
    {kDeviceRequestReenumerate, 0, 0, true, false},
    {kServiceRequestStart, 1, kServiceNameMax, true, false},
    {kServiceRequestStop, 1, kServiceNameMax, true, false},
    {kPacketRequestSend, kPacketFrameMin, kPacketFrameMax, true, false},
    {kPacketRequestReceive, 1, kOidRequestBufferMax, false, true},
    {kPacketRequestQuery, 0, kOidRequestBufferMax, false, true},
    {kPacketRequestSet, 0, kOidRequestBufferMax, false, false},
    {kPacketRequestReset, 0, 0, true, false},
    {kAirRequestPlay, kPcapHeaderSize, kOidRequestBufferMax, true, false},
    {kDeriroRequestSend, kPacketFrameMin, kPacketFrameMax, true, false},
    {kDeriroRequestReceive, 1, kOidRequestBufferMax, false, true},
    {kDeriroRequestQuery, 0, kOidRequestBufferMax, false, true},
    {kDeriroRequestSet, 0, kOidRequestBufferMax, false, false},
    {kDeriroRequestReset, 0, 0, true, false},
    {kDeviceRequestStart, 1, kDeviceIdMax, true, false},
    {kAirRequestSwitchOff, 1, kPeerNameMax, true, false},
    {kDeviceRequestPull, 0, 0, true, false},
    {kAegispRequestSend, kPacketFrameMin, kPacketFrameMax, true, false},
    {kAegispRequestReceive, 1, kOidRequestBufferMax, false, true},
    {kAegispRequestQuery, 0, kOidRequestBufferMax, false, true},
    {kAegispRequestSet, 0, kOidRequestBufferMax, false, false},
    {kAegispRequestReset, 0, 0, true, false},
    {kAegispRequestStatus, 1, kOidRequestBufferMax, false, true},
    {kVxdRequestBind, 0, 0, true, false},
    {kVxdRequestUnbind, 0, 0, true, false},
    {kVxdRequestSend, kPacketFrameMin, kPacketFrameMax, true, false},
    {kVxdRequestReceive, 1, kOidRequestBufferMax, false, true},
    {kVxdRequestQuery, 0, kOidRequestBufferMax, false, true},
    {kVxdRequestSet, 0, kOidRequestBufferMax, false, false},
    {kVxdRequestReset, 0, 0, true, false},
    {kAirRequestSwitchOn, 1, kPeerNameMax, true, false},
};

// The row of a kind; null for a kind the host does not serve.
inline const RequestKindRule* FindRequestKind(uint32_t kind) {
  for (const RequestKindRule& rule : kRequestKinds)
    if (rule.kind == kind) return &rule;
  return nullptr;
}

}  // namespace hostlink
