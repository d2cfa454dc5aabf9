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

#include "machine/air/medium/air_frame.h"
#include "machine/air/peers/ap_frames.h"

namespace machine::air {

enum class SsidHiding : uint8_t {
  kShown,  // the SSID in beacons
  kEmpty,  // beacons carry an empty SSID element
  kZeros,  // beacons carry as many zero bytes as the SSID has
};

// The cipher of WPA data frames.
enum class PeerCipher : uint8_t { kNone, kTkip, kCcmp };

// The key handshakes an access point runs as authenticator with a
// pre-shared key (ap_authenticator.h): none (keys from the script), WPA
// (the 4-way handshake, then the group-key handshake) or WPA2 (the 4-way
// handshake carrying the group key).
enum class PskHandshake : uint8_t { kNone, kWpa, kWpa2 };

// How a request of a station is answered.
enum class Answer : uint8_t { kAccept, kRefuse, kSilent };

// A signal that weakens over time: from `fromUs` on (machine clock) every
// frame the access point sends goes out `dbPerSecond` weaker for each
// second since, down to kWeakestDbm, as if it moved away.
struct Weakening {
  uint64_t fromUs = 0;
  double dbPerSecond = 0;
  static constexpr int kWeakestDbm = -100;
};

// A station dropped some time after its association.
struct LaterDrop {
  uint64_t afterUs = 0;
  uint16_t reason = reason::kUnspecified;
  bool deauthenticate = true;  // false: disassociate
};

// 802.11h. A channel switch the access point
// announces: from `fromUs` on (machine clock) each beacon carries a
// Channel Switch Announcement (mode, the new channel, the beacons left
// before the switch: `count` in the first, one less in each next); at the
// TBTT after the beacon with count 1 the access point is on the new
// channel, its stations still associated, and its beacons say so. With
// `action` the first announcement also goes out as a broadcast
// spectrum-management action frame.
struct ChannelSwitchPlan {
  uint64_t fromUs = 0;
  unsigned newChannel = 0;
  uint8_t count = 1;  // at least 1
  uint8_t mode = 1;
  bool action = false;
};

// The Quiet element every beacon carries.
struct QuietPlan {
  uint8_t count = 0;
  uint8_t period = 0;
  uint16_t durationTu = 0;
  uint16_t offsetTu = 0;
};

// A spectrum-management request the access point sends at `atUs` (machine
// clock) to each station associated then: a TPC Request, or a
// Measurement Request of a type, on a channel (0: its own), starting at
// its TSF then plus `startOffsetUs` (0 or less: a start already come)
// and lasting `durationTu`.
enum class SpectrumRequestKind : uint8_t { kTpc, kMeasurement };
struct SpectrumRequest {
  uint64_t atUs = 0;
  SpectrumRequestKind kind = SpectrumRequestKind::kTpc;
  uint8_t dialogToken = 1;
  uint8_t measurementToken = 1;
  uint8_t measurementType = 0;  // 0 basic, 1 CCA, 2 RPI histogram
  unsigned measurementChannel = 0;
  int64_t startOffsetUs = 0;
  uint16_t durationTu = 0;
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
  // The second shared-key frame carries no challenge text (a faulty
  // access point: the station has nothing to answer).
  bool omitChallenge = false;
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
  // With a handshake, each station's pairwise key comes from it and the
  // group key (scripted, else drawn from the run's seed) is handed out in
  // it; the pre-shared key is the pass phrase's (8 to 63 characters,
  // hashed with the SSID) or 64 hex digits.
  PskHandshake handshake = PskHandshake::kNone;
  std::string passPhrase;

  // Behaviour towards stations.
  Answer auth = Answer::kAccept;
  uint16_t authStatus = status::kUnspecified;  // when refused
  Answer assoc = Answer::kAccept;
  uint16_t assocStatus = status::kUnspecified;  // when refused
  uint16_t firstAid = 1;
  std::optional<LaterDrop> dropAfter;
  std::optional<uint64_t> leaveAtUs;  // machine clock
  // Off the air from the start: it beacons and answers only once it is
  // switched on (AccessPoint::Arrive).
  bool offAirAtStart = false;
  std::optional<Weakening> weaken;
  // 802.11h: a channel switch announced, a Quiet
  // element in the beacons, requests to its stations.
  std::optional<ChannelSwitchPlan> channelSwitch;
  std::optional<QuietPlan> quiet;
  std::vector<SpectrumRequest> spectrumRequests;
  // The TAP interface the machine binds the distribution system to; empty: none.
  std::string distributionTap;
  // The wired side answers each unicast frame a station sends it: the
  // frame comes back to the station from the address it was sent to.
  bool distributionEcho = false;
};

// The BSS's rates (the script's or the band's defaults).
std::vector<uint8_t> BssRates(const PeerScript& script);
// The capability field (the script's or the default for the role).
uint16_t BssCapability(const PeerScript& script, bool ibss);
// The transmit power of a frame sent at `nowUs` (machine clock): the
// script's, less the weakening by then.
int TxPowerAt(const PeerScript& script, uint64_t nowUs);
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
// (empty: nothing buffered for anyone); `spectrumElements` are whole
// elements that follow the Country element (a Channel Switch Announcement,
// a Quiet element).
BssFrame BuildBssFrame(const PeerScript& script, BssFrameKind kind, bool ibss,
                       const MacAddress& to, const MacAddress& bssid, uint16_t sequence,
                       uint16_t durationUs, uint8_t dtimCount,
                       const std::vector<uint8_t>& timBitmap = {},
                       std::span<const uint8_t> spectrumElements = {});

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
