// 802.11 frame bytes for the machine's scripted access points and IBSS
// stations: a writer for the frames they send (the 24-byte header, fixed
// fields, information elements) and a reader for the frames they hear
// (header fields, the fixed fields and element lists of probe,
// authentication and association requests). Written from the 802.11
// standard's frame formats; every multi-byte field is little-endian.
//
// The reader checks every length before it reads: a frame shorter than its
// header or fixed fields is not a frame of that kind, and an element list
// whose last element runs past the end is malformed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace machine::air {

using MacAddress = std::array<uint8_t, 6>;

inline constexpr MacAddress kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline bool IsGroupAddress(const MacAddress& a) { return (a[0] & 1) != 0; }

// The first frame-control byte (protocol version 0, type, subtype).
namespace fc {
inline constexpr uint8_t kAssocRequest = 0x00;
inline constexpr uint8_t kAssocResponse = 0x10;
inline constexpr uint8_t kReassocRequest = 0x20;
inline constexpr uint8_t kReassocResponse = 0x30;
inline constexpr uint8_t kProbeRequest = 0x40;
inline constexpr uint8_t kProbeResponse = 0x50;
inline constexpr uint8_t kBeacon = 0x80;
inline constexpr uint8_t kAtim = 0x90;
inline constexpr uint8_t kDisassoc = 0xA0;
inline constexpr uint8_t kAuth = 0xB0;
inline constexpr uint8_t kDeauth = 0xC0;
inline constexpr uint8_t kData = 0x08;
inline constexpr uint8_t kNullData = 0x48;
inline constexpr uint8_t kAck = 0xD4;
}  // namespace fc

// The second frame-control byte.
namespace fcflag {
inline constexpr uint8_t kToDs = 0x01;
inline constexpr uint8_t kFromDs = 0x02;
inline constexpr uint8_t kMoreFragments = 0x04;
inline constexpr uint8_t kRetry = 0x08;
inline constexpr uint8_t kPowerManagement = 0x10;
inline constexpr uint8_t kMoreData = 0x20;
inline constexpr uint8_t kProtected = 0x40;
}  // namespace fcflag

// Element ids.
namespace eid {
inline constexpr uint8_t kSsid = 0;
inline constexpr uint8_t kRates = 1;
inline constexpr uint8_t kDsParameter = 3;
inline constexpr uint8_t kTim = 5;
inline constexpr uint8_t kIbssParameter = 6;
inline constexpr uint8_t kCountry = 7;
inline constexpr uint8_t kChallengeText = 16;
inline constexpr uint8_t kErp = 42;
inline constexpr uint8_t kRsn = 48;
inline constexpr uint8_t kExtendedRates = 50;
inline constexpr uint8_t kVendor = 221;
}  // namespace eid

// Capability information bits.
namespace capability {
inline constexpr uint16_t kEss = 0x0001;
inline constexpr uint16_t kIbss = 0x0002;
inline constexpr uint16_t kPrivacy = 0x0010;
inline constexpr uint16_t kShortPreamble = 0x0020;
inline constexpr uint16_t kShortSlotTime = 0x0400;
}  // namespace capability

// Authentication algorithms and the status and reason codes the scripted
// peers use themselves.
inline constexpr uint16_t kAuthOpenSystem = 0;
inline constexpr uint16_t kAuthSharedKey = 1;
namespace status {
inline constexpr uint16_t kSuccess = 0;
inline constexpr uint16_t kUnspecified = 1;
inline constexpr uint16_t kUnsupportedAlgorithm = 13;
inline constexpr uint16_t kAuthSequence = 14;
inline constexpr uint16_t kChallengeFailure = 15;
inline constexpr uint16_t kApFull = 17;
}  // namespace status
namespace reason {
inline constexpr uint16_t kUnspecified = 1;
inline constexpr uint16_t kLeaving = 3;
inline constexpr uint16_t kInactivity = 4;
inline constexpr uint16_t kClass2FromUnauthenticated = 6;
inline constexpr uint16_t kClass3FromUnassociated = 7;
inline constexpr uint16_t kLeftBss = 8;
inline constexpr uint16_t kNotAuthenticated = 9;
}  // namespace reason

inline constexpr size_t kHeaderBytes = 24;
inline constexpr size_t kChallengeBytes = 128;

// Builds one frame; the caller takes the bytes with Bytes().
class FrameWriter {
 public:
  // The 24-byte header: frame control, duration, addresses 1-3, sequence
  // control (sequence number in bits 4-15, fragment number 0).
  FrameWriter(uint8_t frameControl, uint8_t flags, uint16_t durationUs, const MacAddress& a1,
              const MacAddress& a2, const MacAddress& a3, uint16_t sequence);

  FrameWriter& U8(uint8_t v);
  FrameWriter& U16(uint16_t v);
  FrameWriter& U64(uint64_t v);
  FrameWriter& Raw(std::span<const uint8_t> bytes);
  // Id, length and body; a body over 255 bytes is cut to 255.
  FrameWriter& Element(uint8_t id, std::span<const uint8_t> body);
  std::vector<uint8_t> Bytes() && { return std::move(bytes_); }
  size_t Size() const { return bytes_.size(); }
  // Overwrites a little-endian 64-bit field already written at `offset`.
  void Patch64(size_t offset, uint64_t v);

 private:
  std::vector<uint8_t> bytes_;
};

// A heard frame's header, with the body after it (the body of a protected
// frame still encrypted).
struct FrameView {
  uint8_t frameControl = 0;
  uint8_t flags = 0;
  uint16_t duration = 0;
  MacAddress a1{}, a2{}, a3{};
  uint16_t sequence = 0;  // sequence number, bits 4-15 of sequence control
  uint8_t fragment = 0;
  std::span<const uint8_t> body;

  unsigned Type() const { return (frameControl >> 2) & 3; }  // 0 management, 1 control, 2 data
  uint8_t Subtype() const { return frameControl & 0xF0; }
  bool Protected() const { return (flags & fcflag::kProtected) != 0; }
};

// Nothing for a frame shorter than a 24-byte header, a control frame, a
// frame with both ToDS and FromDS (four addresses) or a protocol version
// other than 0. The view points into `mpdu`.
std::optional<FrameView> ReadFrame(std::span<const uint8_t> mpdu);

struct ElementRef {
  uint8_t id = 0;
  std::span<const uint8_t> body;
};

// The elements of a list in order; nothing when an element's length runs
// past the end of the list (a malformed list).
std::optional<std::vector<ElementRef>> ReadElements(std::span<const uint8_t> list);
// The first element with the id.
std::optional<std::span<const uint8_t>> FindElement(const std::vector<ElementRef>& elements,
                                                    uint8_t id);

// An authentication frame's fixed fields and elements.
struct AuthBody {
  uint16_t algorithm = 0;
  uint16_t sequence = 0;
  uint16_t status = 0;
  std::optional<std::span<const uint8_t>> challenge;
};
std::optional<AuthBody> ReadAuthBody(std::span<const uint8_t> body);

// An association or reassociation request's fixed fields and elements.
struct AssocRequestBody {
  uint16_t capability = 0;
  uint16_t listenInterval = 0;
  std::optional<MacAddress> currentAp;  // reassociation only
  std::vector<ElementRef> elements;
};
std::optional<AssocRequestBody> ReadAssocRequest(std::span<const uint8_t> body, bool reassociation);

// Rates in 500 kb/s units (bit 7 marks a basic rate) as the Supported
// Rates element (the first eight) and the Extended Supported Rates element
// (the rest, when there are more) carry them.
struct RateElements {
  std::vector<uint8_t> supported;
  std::vector<uint8_t> extended;
};
RateElements SplitRates(const std::vector<uint8_t>& rates);

// The rate in 500 kb/s units (bit 7 ignored) of a rate element's byte.
inline unsigned RateValue(uint8_t r) { return r & 0x7F; }

}  // namespace machine::air
