// The chip's beacon engine. While bits 2-3 of the network type register
// (0x58) name an IBSS (1) or an access point (3) and the beacon interval
// register (0x70, TU of 1,024 us) is not 0, the chip keeps the target
// beacon transmission times (TBTT) of its TSF: each TSF that is a multiple
// of the interval. One TU before each TBTT it raises interrupt status bit
// 13 (0x2000, beacon due), the driver's moment to load the beacon ring. At
// the TBTT it reads the beacon ring's first descriptor (its base register
// 0x4C) by DMA: with OWN (bit 31) set it sends the frame of its buffer
// (buffer address at +8, length bits 0-11, rate code bits 24-27) with the
// TSF in bytes 24-31, the TSF of the moment the timestamp's first bit
// leaves, and raises bit 10 (0x0400) when the frame is out. The chip
// leaves OWN set: the same beacon goes out at every TBTT until the driver
// loads another one. An access point sends at the TBTT once the air is
// free; a station of an IBSS first waits a random 0 to 2 x aCWmin slots
// and, when a beacon of its IBSS (address 3 the BSSID of 0x2E-0x35)
// arrives meanwhile, sends none and raises bit 11 (0x0800) instead.
//
// The TSF synchronisation of an IBSS: a beacon of the chip's BSSID whose
// timestamp, carried forward to now, is later than the chip's TSF moves
// the TSF to it (ChipModel::SetTsfOffsetUs), so the stations of an IBSS
// run on the TSF of its oldest member.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "machine/air/medium/medium.h"

namespace machine {

class AdapterCard;

class ChipBeaconEngine {
 public:
  // The lead of the beacon-due interrupt before each TBTT (1 TU).
  static constexpr uint64_t kBeaconDueLeadUs = 1024;

  using Tuning = std::function<std::optional<unsigned>()>;

  // Sends through `port` of the medium (the card's radio); `tuning` says
  // where the radio is tuned (its slot time). Follows the card's registers
  // from now on, until destroyed.
  ChipBeaconEngine(AdapterCard& card, air::Medium& medium, air::Medium::Port port, Tuning tuning);
  ~ChipBeaconEngine();
  ChipBeaconEngine(const ChipBeaconEngine&) = delete;
  ChipBeaconEngine& operator=(const ChipBeaconEngine&) = delete;

  // A frame the card's radio heard.
  void Heard(const air::Reception& reception);

  // Beacons sent, and TBTTs another station's beacon took, since made.
  uint64_t BeaconsSent() const;
  uint64_t BeaconsYielded() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace machine
