// A scripted access point on the medium, modelled on the 802.11 standard's
// access point: it beacons at every TBTT of its TSF (the machine clock
// plus the script's offset, the timestamp being the TSF when the
// timestamp's first bit is on the air), answers probe requests for its SSID
// or the wildcard SSID with probe responses, acknowledges every frame
// addressed to it, authenticates stations (open system, or shared key with
// a 128-byte challenge from the run's seeded generator checked in the
// WEP-encrypted third frame), associates and reassociates them with
// association ids, answers as its script says (accept, refuse with a
// status code, never answer), deauthenticates or disassociates a station
// some time after its association, on command, and leaves the air at a
// scripted time. Data frames of associated stations go to the distribution
// system and to the other stations; the distribution system's frames go to
// the stations they are for. WEP, TKIP or CCMP on data frames when the
// script sets it (ap_ciphers.h); with a pre-shared-key handshake scripted
// it is the authenticator of each station that associates
// (ap_authenticator.h): the handshake's messages go as data frames, again
// each second while unanswered, the station deauthenticated (reason 15)
// after the last try, and its data frames protected under the keys the
// handshake gave.
//
// Frames from a station in the wrong state are answered as the standard
// says: a class 2 frame from a station not authenticated with a
// deauthentication (reason 6), a class 3 frame from one not associated
// with a deauthentication or disassociation (reason 7).
//
// Everything runs on the clock's dispatcher thread (receptions and
// timers); the public calls are thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/air/access_point/ap_authenticator.h"
#include "machine/air/access_point/ap_ciphers.h"
#include "machine/air/wired/distribution_system.h"
#include "machine/air/medium/medium.h"
#include "machine/air/peers/peer_script.h"

namespace machine::air {

struct StationEntry {
  MacAddress address{};
  bool associated = false;  // else authenticated only
  uint16_t aid = 0;         // while associated
  uint16_t listenInterval = 0;
};

class AccessPoint {
 public:
  // Attaches to the medium and starts beaconing at the next TBTT.
  AccessPoint(Medium& medium, const std::string& name, PeerScript script);
  ~AccessPoint();
  AccessPoint(const AccessPoint&) = delete;
  AccessPoint& operator=(const AccessPoint&) = delete;

  Medium::Port Port() const;
  const PeerScript& Script() const;

  // The distribution system frames from the BSS go to (nullptr: none);
  // it must outlive the access point or be replaced first.
  void SetDistributionSystem(DistributionSystem* ds);
  // An 802.3 frame from the distribution system: sent to the associated
  // station it is for, or to all of them for a group address; false when
  // it is for no one here or is not a frame.
  bool FromDistributionSystem(std::span<const uint8_t> frame);

  // Stations authenticated or associated, by address order.
  std::vector<StationEntry> Stations() const;
  // Deauthenticates or disassociates a station now (false: not known).
  bool Deauthenticate(const MacAddress& station, uint16_t reason);
  bool Disassociate(const MacAddress& station, uint16_t reason);
  // Stops beaconing and answering: the access point is off the air.
  void Leave();
  // Comes on the air (again): beacons from the next TBTT on, answers from
  // now (scripted requests cancelled by a leave stay cancelled); nothing
  // for one already on the air or without a channel.
  void Arrive();
  bool OnAir() const;

  // The access point's TSF now, microseconds.
  uint64_t TsfUs() const;

  // The data-frame ciphers on command (ap_ciphers.h): the next protected
  // frame sent carries a MIC that does not verify; the last protected
  // frame sent to a station goes again as it was (false: none was sent).
  void ForgeNextMic();
  bool ReplayLastTo(const MacAddress& station);
  // Frames of stations dropped by the ciphers.
  ApCipherCounts CipherCounts() const;
  // What the authenticator saw (zeros without a handshake).
  AuthenticatorCounts HandshakeCounts() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace machine::air
