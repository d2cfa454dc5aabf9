// PEAP's Result TLV (sdk_peap_tlv.h).
#include "outside/sdk/sdk_peap_tlv.h"

namespace acsdk {
namespace {

// Reads the Result status out of an EAP Extensions packet and builds the fixed 11-byte packet that
// answers one. The two functions keep no state.
constexpr size_t kEapHeaderAndType = 5;
constexpr uint16_t kTlvResult = 3;
constexpr uint16_t kTlvTypeMask = 0x3FFF;
constexpr uint16_t kTlvMandatory = 0x8000;
constexpr uint8_t kEapResponse = 2, kEapTypeExtensions = 33;

uint16_t Be16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }

}  // namespace

std::optional<uint16_t> PeapResultStatus(std::span<const uint8_t> packet) {
  if (packet.size() < kEapHeaderAndType) return {};
  std::optional<uint16_t> result;
  for (size_t at = kEapHeaderAndType; at < packet.size();) {
    if (packet.size() - at < 4) return {};
    const uint16_t type = Be16(packet, at) & kTlvTypeMask;
    const size_t length = Be16(packet, at + 2);
    // Compared by subtraction so that nothing wraps: the check above proved 4 bytes remain. In a
    // 9-byte packet just length 0 passes.
    if (length > packet.size() - at - 4) return {};
    if (type == kTlvResult) {
      if (length != 2) return {};
      // A repeated Result TLV overwrites the earlier status, so the last one counts.
      result = Be16(packet, at + 4);
    }
    at += 4 + length;
  }
  // An empty optional equals neither constant, so a packet without a Result TLV ends here too.
  if (result != kPeapResultSuccess && result != kPeapResultFailure) return {};
  return result;
}

std::vector<uint8_t> PeapResultResponse(uint8_t id, uint16_t status) {
  return {kEapResponse,
          id,
          0,
          11,
          kEapTypeExtensions,
          uint8_t((kTlvMandatory | kTlvResult) >> 8),
          uint8_t(kTlvResult & 0xFF),
          0,
          2,
          uint8_t(status >> 8),
          uint8_t(status & 0xFF)};
}

}  // namespace acsdk
