// The control response a station owes a frame it heard: an ACK to the
// transmitter of a unicast data or management frame addressed to it (its
// NAV 0, or for a fragment with more to follow the fragment's less a SIFS
// and the ACK), a CTS to the transmitter of an RTS addressed to it (its
// NAV the RTS's less a SIFS and the CTS), each at the frame's response
// rate (in the station's BSS, when it names the BSS's rates) and preamble.
// Nothing for any other frame. The caller decides whether it heard the
// frame well enough (FCS) to answer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "machine/air/medium/air_frame.h"

namespace machine::air {

std::optional<AirFrame> ControlResponseTo(const Reception& reception,
                                          const std::array<uint8_t, 6>& self,
                                          std::span<const uint8_t> bssRates = {});

}  // namespace machine::air
