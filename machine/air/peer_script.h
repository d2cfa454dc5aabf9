// The script of a scripted access point or IBSS station: what its BSS
// looks like on the air (SSID, BSSID, channel, beacon interval, capability,
// rates, the elements its beacons and probe responses carry), its security
// and how it answers stations (authentication and association accepted,
// refused with a status code or never answered; a later deauthentication
// or disassociation; leaving the air). The machine description fills it
// from a [peer] section; tests fill it directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/air/air_frame.h"
#include "machine/air/ap_frames.h"

namespace machine::air {

enum class SsidHiding : uint8_t {
  kShown,  // the SSID in beacons
  kEmpty,  // beacons carry an empty SSID element
  kZeros,  // beacons carry as many zero bytes as the SSID has
};

// The cipher of WPA data frames.
enum class PeerCipher : uint8_t { kNone, kTkip, kCcmp };

// How a request of a station is answered.
enum class Answer : uint8_t { kAccept, kRefuse, kSilent };

// A station dropped some time after its association.
struct LaterDrop {
  uint64_t afterUs = 0;
  uint16_t reason = reason::kUnspecified;
  bool deauthenticate = true;  // false: disassociate
};

struct PeerScript {
  // The BSS.
  std::string ssid;
  SsidHiding hiding = SsidHiding::kShown;
  // Whether a probe request for the wildcard SSID is answered; nothing:
  // answered unless the SSID is hidden.
  std::optional<bool> answerWildcardProbes;
  MacAddress address{};  // the BSSID of an access point; the station's own in an IBSS
  std::optional<MacAddress> bssid;  // IBSS: the BSSID it starts with (nothing: a random one)
  unsigned channel = 1;
  uint16_t beaconIntervalTu = 100;
  // The capability field; nothing: ESS (IBSS in an IBSS) with privacy when
  // WEP is on.
  std::optional<uint16_t> capability;
  // Rates in 500 kb/s units, bit 7 for basic rates; empty: the band's
  // (1, 2, 5.5, 11 basic and the OFDM rates at 2.4 GHz; 6, 12, 24 basic
  // and the other OFDM rates at 5 GHz).
  std::vector<uint8_t> rates;
  uint8_t dtimPeriod = 1;
  // The ERP element's byte; nothing: present with 0 at 2.4 GHz when an
  // OFDM rate is in the set (unless erpOmitted).
  std::optional<uint8_t> erp;
  bool erpOmitted = false;
  std::vector<uint8_t> country;        // body of the Country element; empty: none
  std::vector<uint8_t> wpa;            // body of the WPA vendor element (from its OUI); empty: none
  std::vector<uint8_t> rsn;            // body of the RSN element; empty: none
  std::vector<uint8_t> extraElements;  // whole elements appended to beacons and probe responses
  uint16_t atimWindowTu = 0;           // IBSS parameter set
  int64_t tsfOffsetUs = 0;             // its TSF is the machine clock plus this
  std::optional<double> pathLossDb;    // to and from every card (nothing: the medium's default)
  int txPowerDbm = 15;

  // Security: shared-key authentication (else open system), WEP on data
  // frames and on the third authentication frame.
  bool sharedKeyAuth = false;
  bool wep = false;
  std::vector<uint8_t> wepKeys[4];
  unsigned wepTxKey = 0;
  // WPA data frames (ap_ciphers.h): TKIP or CCMP under the pairwise key
  // every station shares (TKIP: temporal key, then the Michael keys access
  // point to station and station to access point; CCMP: 16 bytes) and the
  // group key of its index.
  PeerCipher cipher = PeerCipher::kNone;
  std::vector<uint8_t> pairwiseKey;
  std::vector<uint8_t> groupKey;
  unsigned groupKeyIndex = 1;

  // Behaviour towards stations.
  Answer auth = Answer::kAccept;
  uint16_t authStatus = status::kUnspecified;  // when refused
  Answer assoc = Answer::kAccept;
  uint16_t assocStatus = status::kUnspecified;  // when refused
  uint16_t firstAid = 1;
  std::optional<LaterDrop> dropAfter;
  std::optional<uint64_t> leaveAtUs;  // machine clock
  // The TAP interface the machine binds the distribution system to; empty: none.
  std::string distributionTap;
};

// The BSS's rates (the script's or the band's defaults).
std::vector<uint8_t> BssRates(const PeerScript& script);
// The capability field (the script's or the default for the role).
uint16_t BssCapability(const PeerScript& script, bool ibss);
// The rate management and group frames go at: the lowest basic rate.
unsigned ManagementRate(const PeerScript& script);
// The centre frequency of the script's channel (nothing for a bad channel).
std::optional<unsigned> ScriptCentreMhz(const PeerScript& script);

enum class BssFrameKind : uint8_t { kBeacon, kProbeResponse };

// A beacon or probe response of the BSS: the header to `to` from the
// script's address with the BSSID, the timestamp (patched by the sender),
// the beacon interval, the capability and the elements in the standard's
// order (SSID, rates, DS parameter set, IBSS parameter set or TIM, country,
// ERP, extended rates, RSN, WPA, the extra elements). A beacon hides the
// SSID as scripted; a probe response always names it.
struct BssFrame {
  std::vector<uint8_t> mpdu;
  static constexpr size_t kTimestampOffset = kHeaderBytes;
};
// `timBitmap` is the TIM's bitmap control and partial virtual bitmap
// (empty: nothing buffered for anyone).
BssFrame BuildBssFrame(const PeerScript& script, BssFrameKind kind, bool ibss,
                       const MacAddress& to, const MacAddress& bssid, uint16_t sequence,
                       uint16_t durationUs, uint8_t dtimCount,
                       const std::vector<uint8_t>& timBitmap = {});

// The TIM's bitmap control and partial virtual bitmap for the association
// ids with frames buffered (IEEE 802.11 7.3.2.6): the bitmap offset is the
// largest even byte number below the first non-zero byte, the bitmap runs
// to the last non-zero byte; bit 0 of the control is the group bit.
std::vector<uint8_t> EncodeTimBitmap(const std::vector<uint16_t>& aids, bool group);

// The microseconds from the start of a PPDU at `rate` to the first bit of
// the MPDU's byte `offset` (the timestamp of a beacon is the TSF then).
uint32_t FirstBitOfByteUs(unsigned rate, bool shortPreamble, size_t offset);

// Writes the timestamp of a beacon or probe response going on the air now:
// the TSF (now `tsfNowUs`) when the timestamp's first bit leaves.
void StampTimestamp(AirFrame& frame, uint64_t tsfNowUs);

// The Duration field of a unicast frame at `rate`: a SIFS and the ACK.
uint16_t UnicastDurationUs(unsigned rate, bool shortPreamble, unsigned centreMhz);

}  // namespace machine::air
