// A frame on the air as the transmitter hands it to the medium and as a
// receiver hears it: the MPDU (the FCS is the medium's, computed over the
// bytes as they leave the antenna), the centre frequency of the channel,
// the rate in 500 kb/s units and the preamble of the PPDU, and the power
// it leaves with.
#pragma once

#include <cstdint>
#include <vector>

namespace machine::air {

struct AirFrame {
  std::vector<uint8_t> mpdu;  // header and body, no FCS
  unsigned centreMhz = 0;     // 2412 ... 2484, 5170 ... 5825
  unsigned rate = 2;          // 500 kb/s units: 2, 4, 11, 22 CCK; 12 ... 108 OFDM
  bool shortPreamble = false; // CCK rates above 1 Mb/s only
  int txPowerDbm = 15;
};

// What a receiver gets: the frame, the FCS as it arrived, the level it was
// heard at and when it was on the air (machine clock, microseconds).
struct Reception {
  AirFrame frame;
  uint32_t fcs = 0;
  int signalDbm = 0;
  uint64_t startUs = 0;  // first bit of the PPDU
  uint64_t endUs = 0;    // last bit of the PPDU
};

}  // namespace machine::air
