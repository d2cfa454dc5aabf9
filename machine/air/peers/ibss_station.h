// A scripted IBSS station on the medium, modelled on the 802.11
// standard's independent BSS: it keeps a BSSID (the scripted one, or a
// random locally administered one from the run's seed) and a TSF (the
// machine clock plus an offset it adjusts). At every TBTT it waits a random
// delay of 0 to 2 * aCWmin slots and sends a beacon (IBSS capability, the
// IBSS parameter set with its ATIM window) unless a beacon of its IBSS was
// heard first; it answers probe requests while it sent the last beacon;
// it adopts the timestamp of a beacon of its IBSS that is later than its
// own TSF, and merges onto an IBSS of the same SSID whose TSF is later
// (older) than its own, taking that BSSID. Data frames of its IBSS to its
// address or a group address go to its host side as 802.3 frames; the
// host side's frames leave as data frames to their destination.
//
// Everything runs on the clock's dispatcher thread; the public calls are
// thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "machine/air/wired/distribution_system.h"
#include "machine/air/medium/medium.h"
#include "machine/air/peers/peer_script.h"

namespace machine::air {

class IbssStation {
 public:
  // Attaches to the medium and starts its IBSS: beacons from the next TBTT.
  IbssStation(Medium& medium, const std::string& name, PeerScript script);
  ~IbssStation();
  IbssStation(const IbssStation&) = delete;
  IbssStation& operator=(const IbssStation&) = delete;

  Medium::Port Port() const;
  const PeerScript& Script() const;
  MacAddress Bssid() const;
  uint64_t TsfUs() const;

  // Where received data goes as 802.3 frames (nullptr: nowhere); it must
  // outlive the station or be replaced first.
  void SetHost(DistributionSystem* host);
  // An 802.3 frame from the host side, sent as an IBSS data frame; false
  // when it is not a frame.
  bool FromHost(std::span<const uint8_t> frame);

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace machine::air
