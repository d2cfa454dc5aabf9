// The scripted access point's data-frame ciphers: WEP under the script's
// WEP keys, TKIP or CCMP under the pairwise key every station shares and
// the group key (keys from the script: the machine description's `cipher`,
// `pairwise-key`, `group-key` and `group-key-index`), or, where the access
// point runs the key handshakes, under each station's own pairwise key and
// the group key it handed out. The ciphers are the machine's own
// (frame_ciphers.h, peer_wep.h).
//
// Sending: each frame gets the next counter of its key (TKIP TSC, CCMP PN,
// WEP IV) and, under TKIP, the Michael MIC of the MSDU under the
// access-point-to-station Michael key (key bytes 16-23). Receiving: a
// station's frame is opened under the pairwise key, its Michael MIC checked
// under the station-to-access-point key (bytes 24-31), and its TSC or PN
// must be above the last one accepted from that station; what fails is
// dropped and counted. On command the next frame sent carries a Michael
// MIC (TKIP) or CCMP MIC that does not verify, with a sound ICV, and the
// last protected frame sent to a station is sent again as it was (a
// replay).
//
// Used by the access point under its lock; not thread-safe by itself.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "machine/air/medium/air_frame.h"
#include "machine/air/peers/peer_script.h"

namespace machine::air {

struct ApCipherCounts {
  uint64_t replays = 0;       // a TSC or PN not above the last accepted
  uint64_t micFailures = 0;   // TKIP Michael MIC wrong (the ICV sound)
  uint64_t undecryptable = 0; // ICV or CCMP MIC wrong, no key, cut short
};

class ApCiphers {
 public:
  explicit ApCiphers(const PeerScript& script, uint32_t firstWepIv);

  // Whether data frames are protected at all.
  bool Protecting() const;
  // The protected MPDU for a data frame whose header (24 bytes, the
  // Protected bit set here) and MSDU body are given; da and sa are the
  // MSDU's addresses (for Michael). Nothing when the script's key cannot
  // serve (the frame is not sent).
  std::optional<std::vector<uint8_t>> Protect(std::vector<uint8_t> header, std::span<const uint8_t> body,
                               const MacAddress& da, const MacAddress& sa);
  // The MSDU body of a protected data frame from a station (ToDS: the
  // destination in address 3), or nothing (dropped and counted).
  std::optional<std::vector<uint8_t>> Open(std::span<const uint8_t> mpdu);
  // Open in steps, for an MSDU sent in fragments: each fragment's MPDU is
  // decrypted on its own and its counter read (must be above the last one
  // accepted; under TKIP the Michael MIC stays at the body's end); the
  // reassembled MSDU body then has its Michael MIC checked and removed
  // (TKIP; other ciphers pass it as it is); and only then is the last
  // fragment's counter accepted as the station's.
  struct OpenedFragment {
    std::vector<uint8_t> body;
    uint64_t counter = 0;  // TKIP TSC or CCMP PN; 0 under WEP
  };
  std::optional<OpenedFragment> OpenFragment(std::span<const uint8_t> mpdu);
  std::optional<std::vector<uint8_t>> CheckMsdu(const MacAddress& station, const MacAddress& destination,
                                                std::vector<uint8_t> body);
  void AcceptCounter(const MacAddress& station, uint64_t counter);

  // A station's own pairwise key (a handshake's), used for its frames from
  // now on with its counters afresh; and its end. Without a handshake the
  // script's pairwise key serves every station.
  void SetStationKey(const MacAddress& station, std::vector<uint8_t> key);
  void ForgetStation(const MacAddress& station);
  bool HasKeyFor(const MacAddress& station) const;
  void SetGroupKey(std::vector<uint8_t> key) { groupKey_ = std::move(key); }

  // The next frame Protect makes carries a MIC that does not verify.
  void ForgeNextMic() { forgeNext_ = true; }
  // The last protected MPDU sent to `to`, as it went; nothing when none.
  std::optional<std::vector<uint8_t>> LastSentTo(const MacAddress& to) const;
  ApCipherCounts Counts() const { return counts_; }

 private:
  const std::vector<uint8_t>& PairwiseKeyFor(const MacAddress& station) const;

  const PeerScript& script_;
  uint32_t wepIv_;
  std::vector<uint8_t> groupKey_;
  std::map<MacAddress, std::vector<uint8_t>> stationKeys_;
  uint64_t pairwiseCounter_ = 1;
  uint64_t groupCounter_ = 1;
  bool forgeNext_ = false;
  std::map<MacAddress, uint64_t> lastAccepted_;  // per station
  std::map<MacAddress, std::vector<uint8_t>> lastSent_;
  ApCipherCounts counts_;
};

}  // namespace machine::air
