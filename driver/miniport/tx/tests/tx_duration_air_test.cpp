// The Duration field of the card's data frames, fragments, RTS and
// CTS-to-self frames, authentication and association requests, and of the
// access point's CTS and ACK answers (and the rate of each answer), as
// tshark reads them off the air, against 802.11's rules written here: the
// receiver answers at the highest basic rate of the BSS not above the
// frame's rate and of its modulation (the highest rate of that modulation
// every station has when the BSS names none), and each frame's time on the
// air follows the PHY's PLCP rules. The card joins, through the OIDs, one
// access point per data rate (the highest rate the BSS offers, the card's
// rate adaptation off), with the long and the short preamble, and sends one
// packet whole and one in fragments, then both behind an RTS. Each access
// point also sends the card a data frame, which the card's chip answers
// at the rate its basic-rate and response-rate registers give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "driver/miniport/tests/air_packets.h"
#include "driver/miniport/tests/scripted_air_fixture.h"
#include "machine/air/access_point/access_point.h"
#include "machine/air/testing/tshark_judge.h"

namespace miniport_testing {
namespace {

using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

const UCHAR kWired[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x6C};
constexpr uint8_t kBasic = 0x80;
constexpr int kSifsUs = 10;  // 2.4 GHz, DSSS and ERP alike
constexpr int kAckBytes = 14;

bool IsOfdm(double mbps) {
  for (double m : {6, 9, 12, 18, 24, 36, 48, 54}) {
    if (mbps == m) return true;
  }
  return false;
}

// The PPDU's time in microseconds. DSSS/CCK: the 144-bit long preamble and
// 48-bit header at 1 Mb/s (192 us) or the short 72 + 24 bits (96 us), then
// the PSDU at the rate. ERP-OFDM: 16 us of preamble, 4 us of SIGNAL,
// 4 us symbols of NDBPS = 4 x rate bits carrying 16 SERVICE bits, the PSDU
// and 6 tail bits, and the 6 us signal extension of the 2.4 GHz band.
int TxTimeUs(int psduBytes, double mbps, bool shortPreamble) {
  if (IsOfdm(mbps)) {
    const double ndbps = 4 * mbps;
    return 16 + 4 + 4 * static_cast<int>(std::ceil((16 + 8.0 * psduBytes + 6) / ndbps)) + 6;
  }
  return (shortPreamble ? 96 : 192) + static_cast<int>(std::ceil(8.0 * psduBytes / mbps));
}

// The control response rate for a frame at `mbps` in a BSS with these
// rates (500 kb/s units, bit 7 basic).
double ResponseMbps(double mbps, const std::vector<uint8_t>& bss) {
  double best = 0;
  for (uint8_t r : bss) {
    const double m = (r & 0x7F) / 2.0;
    if ((r & kBasic) != 0 && IsOfdm(m) == IsOfdm(mbps) && m <= mbps) best = std::max(best, m);
  }
  if (best != 0) return best;
  const std::vector<double> mandatory = IsOfdm(mbps) ? std::vector<double>{6, 12, 24} : std::vector<double>{1, 2, 5.5, 11};
  for (double m : mandatory) {
    if (m <= mbps) best = std::max(best, m);
  }
  return best;
}

// The rate of the card's own ACK to a frame at `mbps`, as its chip's
// registers give it once the join has programmed them: the chip answers
// at the highest rate of its basic-rate register of the frame's modulation
// not above the frame's rate, within the response-rate register's range,
// else at the highest mandatory rate of the modulation not above it. The
// join programs the basic-rate register with the BSS's basic rates, the
// rates of 6 to 24 Mb/s the BSS offers and, outside 802.11b, 9 Mb/s; the
// range ends at 24 Mb/s outside 802.11b (at the last basic rate in it,
// which for the DSSS/CCK frames there gives the same answer). So the
// chip's answer is 802.11's (ResponseMbps) but where the BSS offers OFDM
// rates up to 24 Mb/s without naming them basic, or names basic rates
// above 24 Mb/s.
double CardAckMbps(double mbps, const std::vector<uint8_t>& bss) {
  bool ofdmBss = false;
  for (uint8_t r : bss) ofdmBss = ofdmBss || IsOfdm((r & 0x7F) / 2.0);
  std::vector<double> named;
  for (uint8_t r : bss) {
    const double m = (r & 0x7F) / 2.0;
    if ((r & kBasic) != 0 || (IsOfdm(m) && m <= 24)) named.push_back(m);
  }
  if (ofdmBss) named.push_back(9);
  double best = 0;
  for (double m : named) {
    if (IsOfdm(m) == IsOfdm(mbps) && m <= mbps && m <= 24 && m > best) best = m;
  }
  if (best != 0) return best;
  const std::vector<double> mandatory = IsOfdm(mbps) ? std::vector<double>{6, 12, 24} : std::vector<double>{1, 2, 5.5, 11};
  for (double m : mandatory) {
    if (m <= mbps) best = std::max(best, m);
  }
  return best;
}

struct RateCase {
  const char* name;
  uint8_t rate;                // the BSS's highest rate, the card's data rate
  std::vector<uint8_t> basic;  // the BSS's basic rates
  bool protection;             // the ERP element asks for protection
};

struct PreambleCase {
  const char* name;
  DWORD mode;  // PreambleMode: 1 long, 3 short
};

class TxDurationAirTest : public ScriptedAirFixture, public ::testing::WithParamInterface<PreambleCase> {
 protected:
  std::map<std::string, DWORD> Settings() const override {
    return {{"bRateAdaptive", 0}, {"PreambleMode", GetParam().mode}, {"Roaming", 0}};
  }

  // The BSS's rates: its basic ones, then every other rate up to `top`.
  static std::vector<uint8_t> BssRates(const RateCase& c) {
    std::vector<uint8_t> rates;
    for (uint8_t r : {2, 4, 11, 22, 12, 18, 24, 36, 48, 72, 96, 108}) {
      if (r > c.rate) continue;
      const bool basic = std::find(c.basic.begin(), c.basic.end(), r) != c.basic.end();
      rates.push_back(static_cast<uint8_t>(basic ? r | kBasic : r));
    }
    return rates;
  }

  void Threshold(ULONG bytes) {
    ASSERT_EQ(Set(miniport_, OID_802_11_FRAGMENTATION_THRESHOLD, UlongBytes(bytes)).status, NDIS_STATUS_SUCCESS);
  }
  void RtsThreshold(ULONG bytes) {
    ASSERT_EQ(Set(miniport_, OID_802_11_RTS_THRESHOLD, UlongBytes(bytes)).status, NDIS_STATUS_SUCCESS);
  }
};

TEST_P(TxDurationAirTest, EveryFrameOfTheCardAndItsAnswersCarry80211sDuration) {
  const std::vector<uint8_t> cckBasic = {2, 4, 11, 22};
  const std::vector<uint8_t> ofdmBasic = {2, 4, 12, 36, 72};  // 1, 2; 6, 18 and 36 Mb/s
  const std::vector<RateCase> cases = {
      {"1 Mb/s", 2, {2}, false},
      {"2 Mb/s", 4, {2, 4}, false},
      {"5.5 Mb/s", 11, cckBasic, false},
      {"11 Mb/s", 22, cckBasic, false},
      {"11 Mb/s, 1 and 2 basic", 22, {2, 4}, false},
      {"6 Mb/s", 12, cckBasic, false},
      {"9 Mb/s", 18, cckBasic, false},
      {"12 Mb/s", 24, cckBasic, false},
      {"18 Mb/s", 36, cckBasic, false},
      {"24 Mb/s", 48, cckBasic, false},
      {"36 Mb/s", 72, cckBasic, false},
      {"48 Mb/s", 96, cckBasic, false},
      {"54 Mb/s", 108, cckBasic, false},
      {"24 Mb/s, OFDM basic rates", 48, ofdmBasic, false},
      {"54 Mb/s, OFDM basic rates", 108, ofdmBasic, false},
      {"54 Mb/s, protected", 108, cckBasic, true},
      {"18 Mb/s, protected", 36, cckBasic, true},
      {"6 Mb/s, protected", 12, cckBasic, true},
  };
  // Sent again to each access point, completed in between.
  PacketMaker packets;
  PNDIS_PACKET whole = packets.Make(kWired, Adapter()->CurrentAddress, 0x88B5, std::vector<UCHAR>(300, 0x5A));
  PNDIS_PACKET cut = packets.Make(kWired, Adapter()->CurrentAddress, 0x88B5, std::vector<UCHAR>(700, 0xA5));
  std::map<std::string, const RateCase*> byBssid;
  for (size_t n = 0; n < cases.size(); ++n) {
    const RateCase& c = cases[n];
    SCOPED_TRACE(c.name);
    machine::air::PeerScript s;
    s.ssid = "tamso-duration-" + std::to_string(n);
    s.address = {0x02, 0xAA, 0xBB, 0xCC, 0xD0, static_cast<uint8_t>(n)};
    s.channel = 6;
    s.capability = 0x0021;  // ESS, short preamble allowed
    s.rates = BssRates(c);
    if (c.protection) s.erp = 0x02;  // Use_Protection
    if (n != 0) {
      // Off the last access point first, as the operating system leaves a network.
      ASSERT_EQ(Set(miniport_, OID_802_11_DISASSOCIATE, {}).status, NDIS_STATUS_SUCCESS);
      Settle();
    }
    aps_.clear();
    AddAp(s);
    byBssid[MacText(s.address)] = &c;
    ScanByOid();
    ASSERT_EQ(SetSsid(s.ssid).status, NDIS_STATUS_SUCCESS);
    const machine::air::MacAddress bssid = s.address;
    ASSERT_TRUE(RunUntil(8000, [&](AdapterContext* a) {
      return a->LinkUp && std::equal(bssid.begin(), bssid.end(), a->CurrentBssid);
    })) << "not joined";
    Settle(250000);  // the BSS's beacons since the join: its ERP element heard
    // A frame from the wired side to the card, at the BSS's highest rate:
    // the card's chip acknowledges it.
    std::vector<uint8_t> toCard(Adapter()->CurrentAddress, Adapter()->CurrentAddress + 6);
    toCard.insert(toCard.end(), kWired, kWired + 6);
    toCard.insert(toCard.end(), {0x88, 0xB5});
    toCard.insert(toCard.end(), 100, static_cast<uint8_t>(n));
    ASSERT_TRUE(aps_.back()->FromDistributionSystem(toCard));
    Settle(100000);
    // One packet whole, one in fragments of 256 bytes; then both again
    // behind an RTS.
    for (ULONG rts : {2347ul, 100ul}) {
      RtsThreshold(rts);
      Threshold(2346);
      kernel::SendPackets(miniport_, &whole, 1);
      Settle(100000);
      Threshold(256);
      kernel::SendPackets(miniport_, &cut, 1);
      Settle(100000);
    }
    RtsThreshold(2347);
  }
  aps_.clear();

  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{}) << capture_;
  const std::string card = AddressText(Adapter()->CurrentAddress);
  // In order: the card's data frames, its authentication and association
  // requests, its RTS frames and every CTS to it (its own CTS-to-self, the
  // access point's answer to its RTS). The PSDU's length (FCS included) is
  // the frame's less its radiotap header.
  const auto rows = TsharkFields(
      capture_,
      {"wlan.fc.type_subtype", "wlan.ra", "wlan.duration", "radiotap.datarate", "radiotap.flags.preamble",
       "frame.len", "radiotap.length", "wlan.fc.frag", "wlan.fc.retry"},
      "(wlan.fc.type_subtype == 0x0020 && wlan.ta == " + card + " && wlan.da == " + AddressText(kWired) +
          ") || ((wlan.fc.type_subtype == 0x000b || wlan.fc.type_subtype == 0x0000) && wlan.ta == " + card +
          ") || (wlan.fc.type_subtype == 0x001b && wlan.ta == " + card +
          ") || ((wlan.fc.type_subtype == 0x001c || wlan.fc.type_subtype == 0x001d) && wlan.ra == " + card + ")",
      {"wlan.defragment:FALSE"});
  enum class Kind { kData, kManagement, kRts, kCts, kAck };
  struct Frame {
    Kind kind;
    std::string ra;
    int duration;
    double mbps;
    bool shortPreamble;
    int psdu;
    bool more;
  };
  std::vector<Frame> frames;
  for (const auto& r : rows) {
    if (r[8] == "1") continue;  // a retry carries the first try's field
    const Kind kind = r[0] == "0x0020"   ? Kind::kData
                      : r[0] == "0x001b" ? Kind::kRts
                      : r[0] == "0x001c" ? Kind::kCts
                      : r[0] == "0x001d" ? Kind::kAck
                                         : Kind::kManagement;
    frames.push_back({kind, r[1], std::stoi(r[2]), std::stod(r[3]), r[4] == "1", std::stoi(r[5]) - std::stoi(r[6]),
                      r[7] == "1"});
  }
  // The time of a 14-byte ACK or CTS answering a frame at `mbps`, in the
  // frame's preamble (1 Mb/s has the long one only).
  const auto responseUs = [](double mbps, bool shortPreamble, const RateCase& c) {
    const double answer = ResponseMbps(mbps, BssRates(c));
    return TxTimeUs(kAckBytes, answer, shortPreamble && answer != 1);
  };
  // A frame that protects another (RTS, CTS-to-self) goes at a DSSS/CCK
  // basic rate of the BSS, which the stations that need protecting hear,
  // and not above the data rate when that is DSSS/CCK too.
  const auto checkProtectionRate = [](const Frame& p, const Frame& data, const RateCase& c) {
    EXPECT_FALSE(IsOfdm(p.mbps)) << p.mbps << " Mb/s";
    bool basic = false;
    for (uint8_t r : BssRates(c)) basic = basic || ((r & kBasic) != 0 && (r & 0x7F) / 2.0 == p.mbps);
    EXPECT_TRUE(basic) << p.mbps << " Mb/s is no basic rate of the BSS";
    if (!IsOfdm(data.mbps)) EXPECT_LE(p.mbps, data.mbps);
  };
  // The frame after frame i, the access point's ACKs left out.
  const auto after = [&](size_t i) -> const Frame* {
    while (++i < frames.size()) {
      if (frames[i].kind != Kind::kAck) return &frames[i];
    }
    return nullptr;
  };
  std::map<const RateCase*, int> dataFrames, ctsToSelf, rtsExchanges, management, acks;
  bool sawShort = false;
  for (size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    // RTS and CTS are judged with the frame they protect, ACKs with the
    // frame they answer.
    if (f.kind == Kind::kRts || f.kind == Kind::kCts || f.kind == Kind::kAck) continue;
    const auto at = byBssid.find(f.ra);
    ASSERT_NE(at, byBssid.end()) << "a frame to " << f.ra;
    const RateCase& c = *at->second;
    SCOPED_TRACE(std::string(c.name) + ", frame " + std::to_string(i));
    const int ack = responseUs(f.mbps, f.shortPreamble, c);
    // The access point's ACK: at the response rate; its NAV 0, or for a
    // fragment with more to follow the fragment's less a SIFS and itself.
    if (i + 1 < frames.size() && frames[i + 1].kind == Kind::kAck) {
      const Frame& a = frames[i + 1];
      EXPECT_EQ(a.mbps, ResponseMbps(f.mbps, BssRates(c))) << "the ACK of a frame at " << f.mbps << " Mb/s";
      EXPECT_EQ(a.duration, f.more ? f.duration - kSifsUs - ack : 0) << "the ACK of a frame at " << f.mbps << " Mb/s";
      acks[&c] += 1;
    }
    if (f.kind == Kind::kManagement) {
      EXPECT_EQ(f.duration, kSifsUs + ack) << "management frame at " << f.mbps << " Mb/s";
      management[&c] += 1;
      continue;
    }
    EXPECT_EQ(f.mbps, (c.rate) / 2.0) << "the data rate is the BSS's highest";
    sawShort = sawShort || f.shortPreamble;
    int expected = kSifsUs + ack;
    if (f.more) {
      const Frame* next = after(i);
      ASSERT_NE(next, nullptr);
      ASSERT_EQ(next->kind, Kind::kData);
      expected = 3 * kSifsUs + 2 * ack + TxTimeUs(next->psdu, f.mbps, f.shortPreamble);
    }
    EXPECT_EQ(f.duration, expected) << "PSDU " << f.psdu << " bytes at " << f.mbps << " Mb/s";
    dataFrames[&c] += 1;
    // Protection frames come straight before the first frame of a packet.
    if (i == 0 || frames[i - 1].kind != Kind::kCts) continue;
    const int data = TxTimeUs(f.psdu, f.mbps, f.shortPreamble);
    const Frame& cts = frames[i - 1];
    if (i >= 2 && frames[i - 2].kind == Kind::kRts) {
      // RTS, SIFS, CTS, SIFS, the frame, SIFS, its ACK: the RTS covers all
      // after itself, the CTS all after itself; the CTS answers at the
      // response rate for the RTS's rate.
      const Frame& rts = frames[i - 2];
      checkProtectionRate(rts, f, c);
      const int ctsUs = responseUs(rts.mbps, rts.shortPreamble, c);
      EXPECT_EQ(rts.duration, 3 * kSifsUs + ctsUs + data + ack) << "RTS at " << rts.mbps << " Mb/s before a "
                                                                 << f.psdu << "-byte PSDU";
      EXPECT_EQ(cts.mbps, ResponseMbps(rts.mbps, BssRates(c))) << "the access point's CTS";
      EXPECT_EQ(cts.duration, rts.duration - kSifsUs - ctsUs) << "the access point's CTS";
      rtsExchanges[&c] += 1;
    } else {
      // A CTS-to-self covers SIFS, the frame, SIFS and its ACK.
      checkProtectionRate(cts, f, c);
      EXPECT_EQ(cts.duration, 2 * kSifsUs + data + ack) << "CTS-to-self before a " << f.psdu << "-byte PSDU";
      ctsToSelf[&c] += 1;
    }
  }
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Twice 300 bytes whole and 700 bytes in fragments of 228 body bytes
    // (four); the second time behind an RTS.
    EXPECT_EQ(dataFrames[&c], 2 * (1 + 4));
    EXPECT_EQ(rtsExchanges[&c], 2);
    EXPECT_EQ(ctsToSelf[&c], c.protection ? 2 : 0);
    EXPECT_GE(management[&c], 2) << "its authentication and association requests";
    EXPECT_EQ(acks[&c], dataFrames[&c] + management[&c]) << "every frame acknowledged";
  }
  EXPECT_EQ(sawShort, GetParam().mode == 3) << "the preamble the card was set to";

  // The card's ACK to each access point's data frame, at the rate its chip
  // answers with.
  const auto answers = TsharkFields(capture_, {"wlan.fc.type_subtype", "wlan.ta", "wlan.ra", "radiotap.datarate"},
                                    "(wlan.fc.type_subtype == 0x0020 && wlan.ra == " + card +
                                        " && wlan.fc.retry == 0) || (wlan.fc.type_subtype == 0x001d && wlan.ra != " +
                                        card + ")");
  std::map<const RateCase*, int> cardAcks;
  for (size_t i = 0; i + 1 < answers.size(); ++i) {
    if (answers[i][0] != "0x0020" || answers[i + 1][0] != "0x001d") continue;
    const auto at = byBssid.find(answers[i][1]);
    ASSERT_NE(at, byBssid.end()) << "data from " << answers[i][1];
    const RateCase& c = *at->second;
    const double mbps = std::stod(answers[i][3]);
    EXPECT_EQ(answers[i + 1][2], answers[i][1]) << c.name;
    EXPECT_EQ(mbps, c.rate / 2.0) << c.name << ": the access point's data rate";
    EXPECT_EQ(std::stod(answers[i + 1][3]), CardAckMbps(mbps, BssRates(c))) << c.name << ": the card's ACK";
    cardAcks[&c] += 1;
  }
  for (const RateCase& c : cases) EXPECT_EQ(cardAcks[&c], 1) << c.name << ": the card acknowledged its data frame";
}

INSTANTIATE_TEST_SUITE_P(Preamble, TxDurationAirTest,
                         ::testing::Values(PreambleCase{"long", 1}, PreambleCase{"short", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace miniport_testing
