// PEAP's Extensions packets (the whole EAP packet of type 33 inside the
// tunnel): the status its Result TLV carries, and the response that
// answers it with ours.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace acsdk {

inline constexpr uint16_t kPeapResultSuccess = 1;
inline constexpr uint16_t kPeapResultFailure = 2;

// The Result TLV's status of an Extensions Request; null when a TLV runs
// past the packet, the Result TLV's length is not 2, or there is no
// Result TLV with a status of 1 or 2.
std::optional<uint16_t> PeapResultStatus(std::span<const uint8_t> packet);

// The Extensions Response with identifier `id` and our Result TLV.
std::vector<uint8_t> PeapResultResponse(uint8_t id, uint16_t status);

}  // namespace acsdk
