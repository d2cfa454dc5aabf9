// 802.3 frames and 802.11 data bodies (see distribution_system.h).
#include "machine/air/wired/distribution_system.h"

#include <algorithm>
#include <utility>

namespace machine::air {

namespace {

// The first six bytes of an eight-byte LLC/SNAP header; the EtherType that completes it differs by
// frame and follows separately.
constexpr uint8_t kRfc1042[6] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00};
constexpr uint8_t kBridgeTunnel[6] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0xF8};

}  // namespace

void DistributionEndpoint::FromBss(std::vector<uint8_t> frame) {
  // Frames arrive on the dispatcher thread while a test takes them on its own.
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.push_back(std::move(frame));
}

std::vector<std::vector<uint8_t>> DistributionEndpoint::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Leaves the list empty, so a frame is returned by one Take only.
  return std::exchange(frames_, {});
}

std::vector<uint8_t> EthernetFromDataBody(const MacAddress& destination, const MacAddress& source,
                                          std::span<const uint8_t> body) {
  std::vector<uint8_t> frame(destination.begin(), destination.end());
  frame.insert(frame.end(), source.begin(), source.end());
  // The size is tested first, so neither comparison reads past a short body.
  const bool snap = body.size() >= 8 && (std::equal(kRfc1042, kRfc1042 + 6, body.begin()) ||
                                         std::equal(kBridgeTunnel, kBridgeTunnel + 6, body.begin()));
  if (snap) {
    // Drops six bytes, not eight: the EtherType at 6 and 7 lands at 12 and 13 of the frame.
    frame.insert(frame.end(), body.begin() + 6, body.end());
  } else {
    // High byte first: a body of 300 bytes gives 0x01 0x2C.
    frame.push_back(static_cast<uint8_t>(body.size() >> 8));
    frame.push_back(static_cast<uint8_t>(body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
  }
  return frame;
}

std::optional<DataBody> DataBodyFromEthernet(std::span<const uint8_t> frame) {
  if (frame.size() < 14) return std::nullopt;
  DataBody d;
  std::copy(frame.begin(), frame.begin() + 6, d.destination.begin());
  std::copy(frame.begin() + 6, frame.begin() + 12, d.source.begin());
  const unsigned type = frame[12] << 8 | frame[13];
  const std::span<const uint8_t> payload = frame.subspan(14);
  if (type >= 0x0600) {
    const uint8_t* header = type == 0x80F3 || type == 0x8137 ? kBridgeTunnel : kRfc1042;
    d.body.assign(header, header + 6);
    d.body.push_back(frame[12]);
    d.body.push_back(frame[13]);
    d.body.insert(d.body.end(), payload.begin(), payload.end());
  } else {
    // A smaller length is fine and cuts off padding: a 60-byte frame with length 3 has 46 payload
    // bytes, of which 3 are kept.
    if (type > payload.size()) return std::nullopt;
    d.body.assign(payload.begin(), payload.begin() + type);
  }
  return d;
}

}  // namespace machine::air
