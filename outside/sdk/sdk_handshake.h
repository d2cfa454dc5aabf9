// The supplicant's side of the WPA and WPA2 pre-shared-key handshakes
// (IEEE 802.11i): the 4-way handshake and the group-key handshake, as pure
// logic over EAPOL packets (the 4-byte EAPOL header and its body; what
// follows EtherType 0x888E). The port's worker (sdk_supplicant.cpp)
// carries the packets and installs the keys it gives.
//
// The kind of link comes from the authenticator's messages: the key
// descriptor (254 WPA, 2 RSN) and its version (1: HMAC-MD5 MIC and RC4 key
// data, TKIP; 2: HMAC-SHA1-128 MIC and AES key wrap, CCMP). A message is
// taken only with a replay counter above the last one taken and, from
// message 3 on, a MIC that verifies under the PTK's KCK; everything else
// is dropped. OpenSSL does the PRF's HMAC-SHA1, the MICs and the key
// unwrap; RC4 is this file's own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace acsdk {

using Address = std::array<uint8_t, 6>;

// A key for the driver's OID_802_11_ADD_KEY.
struct HandshakeKey {
  bool pairwise = false;
  uint32_t index = 0;            // the group key's index (0 for the pairwise key)
  std::vector<uint8_t> material; // TKIP: temporal key, Michael key to the station, from the station
  std::array<uint8_t, 8> rsc{};  // the group key's receive counter, its bytes as sent
};

class KeyHandshake {
 public:
  // `pmk` the 32-byte pre-shared key; `element` the WPA or RSN element
  // (whole) of this station's association request.
  KeyHandshake(std::span<const uint8_t> pmk, const Address& station, const Address& accessPoint,
               std::vector<uint8_t> element);
  ~KeyHandshake();
  KeyHandshake(const KeyHandshake&) = delete;
  KeyHandshake& operator=(const KeyHandshake&) = delete;

  struct Step {
    std::optional<std::vector<uint8_t>> reply;  // the EAPOL packet to send back
    std::vector<HandshakeKey> keys;             // to install once the reply has gone, in order
    bool completed = false;                     // the link's keys are all in place
  };
  // One EAPOL packet from the access point.
  Step Receive(std::span<const uint8_t> packet);

  // The MIC-failure report (an EAPOL-Key request with the Error bit), for
  // the pairwise or the group key; nothing before the PTK exists.
  std::optional<std::vector<uint8_t>> MicFailureReport(bool pairwise);

  bool Completed() const { return completed_; }
  // Message 1 came: the access point runs the handshake with us.
  bool Started() const { return started_; }
  // Messages whose MIC did not verify.
  uint64_t MicMismatches() const { return micMismatches_; }

 private:
  std::vector<uint8_t> Packet(uint16_t info, uint64_t replay, std::span<const uint8_t> nonce,
                              std::span<const uint8_t> data) const;
  bool MicVerifies(std::span<const uint8_t> packet) const;
  std::optional<std::vector<uint8_t>> KeyData(std::span<const uint8_t> packet, uint16_t info) const;

  std::array<uint8_t, 32> pmk_{};
  Address station_{}, accessPoint_{};
  std::vector<uint8_t> element_;
  std::vector<uint8_t> ptk_;  // KCK, KEK, TK
  std::array<uint8_t, 32> snonce_{}, anonce_{};
  uint8_t version_ = 0;     // key descriptor version of the link
  uint8_t descriptor_ = 0;  // 254 WPA, 2 RSN
  bool haveReplay_ = false;
  uint64_t replay_ = 0;         // the last replay counter taken
  uint64_t requestReplay_ = 0;  // of our own requests
  bool started_ = false;
  bool completed_ = false;
  bool pairwiseDone_ = false;
  uint64_t micMismatches_ = 0;
};

}  // namespace acsdk
