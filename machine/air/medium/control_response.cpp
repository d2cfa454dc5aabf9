// ACK and CTS of a receiving station (see control_response.h).
#include "machine/air/medium/control_response.h"

#include <algorithm>

#include "machine/air/medium/phy_timing.h"

namespace machine::air {

std::optional<AirFrame> ControlResponseTo(const Reception& reception,
                                          const std::array<uint8_t, 6>& self,
                                          std::span<const uint8_t> bssRates) {
  const std::vector<uint8_t>& mpdu = reception.frame.mpdu;
  // Frame control: type in bits 2-3 (0 management, 2 data); address 1 at
  // bytes 4-9, address 2 (the transmitter) at 10-15; group addresses have
  // bit 0 of the first byte set.
  if (mpdu.size() < 16 || !std::equal(self.begin(), self.end(), mpdu.begin() + 4)) {
    return std::nullopt;
  }
  AirFrame response;
  response.rate = ResponseRate(reception.frame.rate, bssRates);
  response.shortPreamble = reception.frame.shortPreamble;
  const unsigned type = (mpdu[0] >> 2) & 3;
  // What is left of the frame's NAV after a SIFS and the response itself.
  const auto navLeft = [&]() -> std::optional<uint16_t> {
    const auto own = PpduDurationUs(14, response.rate, response.shortPreamble, reception.frame.centreMhz);
    if (!own) return std::nullopt;
    const uint16_t nav = static_cast<uint16_t>(mpdu[2] | mpdu[3] << 8);
    const uint32_t used = SifsUs(reception.frame.centreMhz) + *own;
    return nav > used ? static_cast<uint16_t>(nav - used) : 0;
  };
  constexpr uint8_t kMoreFragments = 0x04;
  std::optional<uint16_t> nav;
  if (mpdu[0] == 0xB4) {
    nav = navLeft();
    if (!nav) return std::nullopt;
    response.mpdu = {0xC4, 0x00};
  } else if ((type == 0 || type == 2) && (mpdu[4] & 1) == 0) {
    nav = (mpdu[1] & kMoreFragments) != 0 ? navLeft().value_or(0) : 0;
    response.mpdu = {0xD4, 0x00};
  } else {
    return std::nullopt;
  }
  response.mpdu.push_back(static_cast<uint8_t>(*nav));
  response.mpdu.push_back(static_cast<uint8_t>(*nav >> 8));
  response.mpdu.insert(response.mpdu.end(), mpdu.begin() + 10, mpdu.begin() + 16);
  return response;
}

}  // namespace machine::air
