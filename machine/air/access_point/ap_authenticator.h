// The scripted access point as the authenticator of WPA and WPA2 with a
// pre-shared key (IEEE 802.11i): the 4-way handshake with each station
// that associates and, for WPA, the group-key handshake after it.
//
// The pre-shared key is PBKDF2-HMAC-SHA1 of the pass phrase with the SSID
// (4096 rounds), or the 64 hex digits as they stand. Each station's PTK is
// the PRF of the PMK, both addresses and both nonces; the EAPOL-Key MIC is
// HMAC-MD5 (descriptor version 1, TKIP) or HMAC-SHA1-128 (version 2, CCMP)
// under the KCK; the group key goes under the KEK, RC4 with the key IV
// (version 1) or AES key wrap (version 2). All on OpenSSL, the RC4 the
// machine's own (peer_wep.h).
//
// A station's message whose MIC does not verify (a wrong pass phrase) or
// whose replay counter is not the one sent is dropped and counted; the
// access point sends its message again on Resend until the tries are
// used up. A station's MIC-failure report (an EAPOL-Key request with the
// Error bit) is counted.
//
// EAPOL packets here are what follows the LLC/SNAP header and EtherType
// 0x888E: the 4-byte EAPOL header and its body. Used by the access point
// under its lock; not thread-safe by itself.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "machine/air/peers/ap_frames.h"
#include "machine/air/peers/peer_script.h"

namespace machine::air {

struct AuthenticatorCounts {
  uint64_t completed = 0;          // 4-way (and, for WPA, group-key) handshakes done
  uint64_t micMismatches = 0;      // a station's message whose MIC did not verify
  uint64_t stale = 0;              // a replay counter of no message of the stage, or a message out of turn
  uint64_t elementMismatches = 0;  // message 2's element not the association request's
  uint64_t timeouts = 0;           // handshakes given up after every try
  uint64_t micFailureReports = 0;  // a station's report of a Michael MIC failure
};

class ApAuthenticator {
 public:
  // Each try of a message is answered within this, or it goes again.
  static constexpr uint64_t kRetryUs = 1'000'000;
  static constexpr unsigned kTries = 4;

  // `random` gives the nonces, the key IVs and, unless scripted, the group key.
  ApAuthenticator(const PeerScript& script, std::function<uint64_t()> random);

  // The pre-shared key is usable (a pass phrase of 8-63 characters or 64
  // hex digits).
  bool Usable() const { return pmk_.size() == 32; }
  // The group key handed out (TKIP 32 bytes: temporal key, then the Michael
  // keys access point to station and station to access point; CCMP 16).
  const std::vector<uint8_t>& GroupKey() const { return groupKey_; }

  // A station associated: its handshake starts afresh. `stationElement` is
  // the WPA or RSN element (whole) of its association request. Gives
  // message 1.
  std::vector<uint8_t> Start(const MacAddress& station, std::vector<uint8_t> stationElement);

  struct Step {
    std::vector<std::vector<uint8_t>> send;           // EAPOL packets for the station, in order
    std::optional<std::vector<uint8_t>> pairwiseKey;  // the station's temporal key, to use from now on
  };
  // An EAPOL packet from the station.
  Step Receive(const MacAddress& station, std::span<const uint8_t> eapol);
  // The unanswered message once more; nothing when the tries are used up
  // (the handshake is given up and counted) or nothing is awaited.
  std::optional<std::vector<uint8_t>> Resend(const MacAddress& station);
  // Whether an answer from the station is awaited.
  bool Awaiting(const MacAddress& station) const;
  void Forget(const MacAddress& station);

  AuthenticatorCounts Counts() const { return counts_; }

 private:
  enum class Stage : uint8_t { kMessage1, kMessage3, kGroup1, kDone };
  struct Station {
    Stage stage = Stage::kMessage1;
    uint64_t replay = 0;  // of the last message sent
    // Of the first message of this stage: an answer to any message of the
    // stage, a late one to a message sent again among them, is taken.
    uint64_t stageReplay = 0;
    unsigned tries = 0;
    std::vector<uint8_t> element;
    std::array<uint8_t, 32> anonce{};
    std::vector<uint8_t> ptk;  // KCK, KEK, TK
  };

  std::vector<uint8_t> Message(const MacAddress& address, Station& s);
  std::vector<uint8_t> KeyPacket(const Station& s, uint16_t info, uint16_t keyLength,
                                 std::span<const uint8_t> nonce, std::span<const uint8_t> iv,
                                 std::span<const uint8_t> data) const;
  std::array<uint8_t, 32> Nonce();

  const PeerScript& script_;
  std::function<uint64_t()> random_;
  std::vector<uint8_t> pmk_;
  std::vector<uint8_t> groupKey_;
  uint8_t version_;  // the key descriptor version: 1 TKIP, 2 CCMP
  std::map<MacAddress, Station> stations_;
  AuthenticatorCounts counts_;
};

}  // namespace machine::air
