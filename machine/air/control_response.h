// The control response a station owes a frame it heard: an ACK (duration
// 0) to the transmitter of a unicast data or management frame addressed to
// it, a CTS to the transmitter of an RTS addressed to it (its NAV the
// RTS's less a SIFS and the CTS), each at the frame's response rate and
// preamble. Nothing for any other frame. The caller decides whether it
// heard the frame well enough (FCS) to answer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "machine/air/air_frame.h"

namespace machine::air {

std::optional<AirFrame> ControlResponseTo(const Reception& reception,
                                          const std::array<uint8_t, 6>& self);

}  // namespace machine::air
