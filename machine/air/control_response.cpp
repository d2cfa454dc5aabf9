// ACK and CTS of a receiving station (see control_response.h).
#include "machine/air/control_response.h"

#include <algorithm>

#include "machine/air/phy_timing.h"

namespace machine::air {

std::optional<AirFrame> ControlResponseTo(const Reception& reception,
                                          const std::array<uint8_t, 6>& self) {
  const std::vector<uint8_t>& mpdu = reception.frame.mpdu;
  // Frame control: type in bits 2-3 (0 management, 2 data); address 1 at
  // bytes 4-9, address 2 (the transmitter) at 10-15; group addresses have
  // bit 0 of the first byte set.
  if (mpdu.size() < 16 || !std::equal(self.begin(), self.end(), mpdu.begin() + 4)) {
    return std::nullopt;
  }
  AirFrame response;
  response.rate = ResponseRate(reception.frame.rate);
  response.shortPreamble = reception.frame.shortPreamble;
  const unsigned type = (mpdu[0] >> 2) & 3;
  if (mpdu[0] == 0xB4) {
    const auto cts = PpduDurationUs(14, response.rate, response.shortPreamble,
                                    reception.frame.centreMhz);
    if (!cts) return std::nullopt;
    const uint16_t nav = static_cast<uint16_t>(mpdu[2] | mpdu[3] << 8);
    const uint32_t used = SifsUs(reception.frame.centreMhz) + *cts;
    const uint16_t left = nav > used ? static_cast<uint16_t>(nav - used) : 0;
    response.mpdu = {0xC4, 0x00, static_cast<uint8_t>(left), static_cast<uint8_t>(left >> 8)};
  } else if ((type == 0 || type == 2) && (mpdu[4] & 1) == 0) {
    response.mpdu = {0xD4, 0x00, 0x00, 0x00};
  } else {
    return std::nullopt;
  }
  response.mpdu.insert(response.mpdu.end(), mpdu.begin() + 10, mpdu.begin() + 16);
  return response;
}

}  // namespace machine::air
