// The distribution system behind a scripted access point: 802.3 frames
// (destination, source, EtherType or length, payload) leave the BSS to it
// and come from it into the BSS. An in-process endpoint stands for the
// wired side in tests; the conversion between an 802.3 frame and the body
// of an 802.11 data frame (RFC 1042 LLC/SNAP, the bridge-tunnel header for
// AARP and IPX, plain LLC for 802.3 length frames) is the standard's.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "machine/air/peers/ap_frames.h"

namespace machine::air {

class DistributionSystem {
 public:
  virtual ~DistributionSystem() = default;
  // An 802.3 frame from the BSS; called on the clock's dispatcher thread.
  virtual void FromBss(std::vector<uint8_t> frame) = 0;
};

// Keeps every frame that leaves the BSS, for a test to take.
class DistributionEndpoint : public DistributionSystem {
 public:
  void FromBss(std::vector<uint8_t> frame) override;
  std::vector<std::vector<uint8_t>> Take();

 private:
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> frames_;
};

// The 802.3 frame of a data frame's body from `source` to `destination`:
// an LLC/SNAP header with OUI 00-00-00 or 00-00-F8 gives an Ethernet II
// frame of its EtherType, any other body an 802.3 frame with its length.
std::vector<uint8_t> EthernetFromDataBody(const MacAddress& destination, const MacAddress& source,
                                          std::span<const uint8_t> body);

struct DataBody {
  MacAddress destination{};
  MacAddress source{};
  std::vector<uint8_t> body;
};
// The body an 802.3 frame becomes: an EtherType (0x0600 and above) behind
// the RFC 1042 header (the bridge-tunnel header for AARP 0x80F3 and IPX
// 0x8137), a length field's LLC payload as it stands; nothing for a frame
// shorter than its 14-byte header or a length field that overruns it.
std::optional<DataBody> DataBodyFromEthernet(std::span<const uint8_t> frame);

}  // namespace machine::air
