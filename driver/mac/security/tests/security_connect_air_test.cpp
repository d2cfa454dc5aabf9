// The card's own connect under each cipher (WEP-40, WEP-104, TKIP, CCMP):
// the authentication mode, the encryption status and (WEP) the key set
// through their OIDs, the SSID set through its OID, and the card surveys,
// joins, authenticates and associates with the machine's scripted access
// point, which announces the cipher in its WPA or RSN element; a WPA
// card's pairwise key (the temporal key as the access point's script has
// it) comes through the key OID once associated. Data then goes both ways,
// first through the chip's key table, then through the driver's own
// encryption and decryption with the transmit counters set back: each
// frame the card sends the second time is the first one byte for byte (the
// access point takes it as a replay under TKIP and CCMP). The access
// point's replay of its last frame is dropped and counted. tshark, given
// only the key (WEP) or the temporal key (CCMP), opens every data frame of
// the capture to the payload sent, with no problem reported; TKIP's
// frames, which tshark 4.0 cannot open from a temporal key, are opened by
// scapy with their ICV and Michael MIC checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/mac/crypto/crypto_cipher_suites.h"
#include "driver/mac/tests/ckip_reference.h"
#include "driver/miniport/core/cipher_state.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/tests/air_packets.h"
#include "driver/miniport/tests/scripted_air_fixture.h"
#include "driver/miniport/tests/security_keys.h"
#include "machine/air/access_point/access_point.h"
#include "machine/air/wired/distribution_system.h"
#include "machine/air/capture/pcap_playback.h"
#include "machine/air/testing/tshark_judge.h"

namespace miniport_testing {
namespace {

using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

constexpr UCHAR kAp[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x07};
constexpr UCHAR kWired[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x5B};
constexpr char kSsid[] = "tamso-sec";

// The access point's cipher elements (bodies from the version or OUI on):
// one pairwise suite, the group suite the same, pre-shared key.
const std::vector<uint8_t> kWpaTkip = {0x00, 0x50, 0xF2, 0x01, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02, 0x01, 0x00,
                                       0x00, 0x50, 0xF2, 0x02, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02};
const std::vector<uint8_t> kRsnCcmp = {0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04, 0x01, 0x00, 0x00, 0x0F,
                                       0xAC, 0x04, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x02, 0x00, 0x00};

class SecurityConnectAirTest : public ScriptedAirFixture, public ::testing::WithParamInterface<CipherCase> {
 protected:
  void SetUp() override {
    ScriptedAirFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    AdapterContext* a = Adapter();
    a->SupportWPA = 1;
    a->SupportWPA2 = 1;
    a->SupportAES = 1;
  }

  machine::air::PeerScript Script(const CipherCase& c) {
    machine::air::PeerScript s;
    s.ssid = kSsid;
    std::copy(kAp, kAp + 6, s.address.begin());
    s.channel = 6;
    if (c.oid == 0) return s;  // open
    ScriptKeys(s, c);
    if (c.oid == OID_802_11_ADD_WEP) return s;
    s.capability = 0x0011;  // ESS, privacy
    const bool tkip = std::string(c.name) == "tkip";
    (tkip ? s.wpa : s.rsn) = tkip ? kWpaTkip : kRsnCcmp;
    if (!rsn_.empty()) s.rsn = rsn_;
    return s;
  }

  // The card's connect as the operating system makes it: the cipher's
  // modes and (WEP) key through their OIDs, a scan, the SSID; once
  // associated, a WPA card's pairwise key. The access point hands what its
  // wired side gets to ds_.
  void Join(const CipherCase& c) {
    const bool wep = c.oid == OID_802_11_ADD_WEP;
    const bool open = c.oid == 0;
    for (NDIS_STATUS s : SetCipherModes(miniport_, c)) ASSERT_EQ(s, NDIS_STATUS_SUCCESS);
    if (wep) {
      ASSERT_EQ(AddKey(miniport_, c, kAp), NDIS_STATUS_SUCCESS);
    }
    ap_ = &AddAp(Script(c));
    ap_->SetDistributionSystem(&ds_);
    ScanByOid();
    ASSERT_EQ(SetSsid(kSsid).status, NDIS_STATUS_SUCCESS);
    ASSERT_TRUE(RunUntil(6000, [](AdapterContext* a) { return a->MediaStatus == NDIS_STATUS_MEDIA_CONNECT && a->LinkUp; }))
        << "not connected";
    AdapterContext* a = Adapter();
    EXPECT_EQ(AddressText(a->CurrentBssid), AddressText(kAp));
    ASSERT_EQ(ap_->Stations().size(), 1u);
    EXPECT_TRUE(ap_->Stations()[0].associated);
    if (!wep && !open) {
      ASSERT_EQ(AddKey(miniport_, c, kAp), NDIS_STATUS_SUCCESS);  // the temporal key once associated
    }
    protocol_.Take();
    ds_.Take();
  }

  std::vector<UCHAR> Ethernet(const UCHAR* to, const UCHAR* from, const std::vector<UCHAR>& payload,
                              USHORT etherType = 0x88B5) {
    std::vector<UCHAR> e(to, to + 6);
    e.insert(e.end(), from, from + 6);
    e.insert(e.end(), {static_cast<UCHAR>(etherType >> 8), static_cast<UCHAR>(etherType)});
    e.insert(e.end(), payload.begin(), payload.end());
    return e;
  }
  std::vector<UCHAR> Ethernet(const UCHAR* to, const UCHAR* from, USHORT etherType, const std::vector<UCHAR>& payload) {
    return Ethernet(to, from, payload, etherType);
  }

  // An IPv4 ICMP echo request (type 8) from 10.0.0.1 to 10.0.0.2, or its
  // reply (type 0) the other way, with `data` bytes of data; RFC 791's and
  // RFC 792's one's-complement checksums.
  static std::vector<UCHAR> Icmpv4Echo(UCHAR type, USHORT sequence, UINT data) {
    const bool reply = type == 0;
    const UINT total = 20 + 8 + data;
    std::vector<UCHAR> p = {0x45, 0, static_cast<UCHAR>(total >> 8), static_cast<UCHAR>(total), 0x12, 0x34, 0, 0,
                            64, 1, 0, 0, 10, 0, 0, static_cast<UCHAR>(reply ? 2 : 1), 10, 0, 0,
                            static_cast<UCHAR>(reply ? 1 : 2)};
    p.insert(p.end(), {type, 0, 0, 0, 0x0B, 0xAD, static_cast<UCHAR>(sequence >> 8), static_cast<UCHAR>(sequence)});
    for (UINT i = 0; i < data; ++i) p.push_back(static_cast<UCHAR>(i));
    auto checksum = [&](size_t from, size_t to, size_t at) {
      uint32_t sum = 0;
      for (size_t i = from; i < to; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | (i + 1 < to ? p[i + 1] : 0));
      while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
      p[at] = static_cast<UCHAR>(~sum >> 8);
      p[at + 1] = static_cast<UCHAR>(~sum);
    };
    checksum(0, 20, 10);
    checksum(20, p.size(), 22);
    return p;
  }

  // The card's data frames of the capture from record `from` on (first
  // transmissions).
  std::vector<std::string> CardDataFrames(size_t& from) {
    std::vector<machine::air::PcapRecord> records;
    std::string error;
    EXPECT_TRUE(machine::air::ReadPcap(capture_, false, records, error)) << error;
    std::vector<std::string> frames;
    const UCHAR* own = Adapter()->CurrentAddress;
    for (size_t i = from; i < records.size(); ++i) {
      const std::vector<uint8_t>& m = records[i].mpdu;
      if (m.size() >= 24 && (m[0] & 0x0C) == 0x08 && (m[1] & 0x08) == 0 && std::equal(own, own + 6, m.begin() + 10))
        frames.push_back(Hex(m));
    }
    from = records.size();
    return frames;
  }

  // One round of data both ways: the card's packets to the wired side,
  // each handed on unchanged, and one wired frame to the card, indicated.
  // The transmit counters start where given, so two rounds send the same
  // frames.
  void Round(PacketMaker& packets, const std::vector<std::vector<UCHAR>>& up, const std::vector<UCHAR>& down,
             bool wep) {
    AdapterContext* a = Adapter();
    ULONG wepIv = 0x340034;
    for (const auto& payload : up) {
      if (wep) {
        // The same IV bytes in both orders: the driver's WEP counter goes
        // out least significant byte first, the key table's most
        // significant first.
        NdisAcquireSpinLock(&a->AdapterLock);
        a->WepIvCounter = wepIv;
        a->TkipTxIv = wepIv;
        NdisReleaseSpinLock(&a->AdapterLock);
        wepIv += 0x010001;
      }
      PNDIS_PACKET p = packets.Make(kWired, a->CurrentAddress, 0x88B5, payload);
      kernel::SendPackets(miniport_, &p, 1);
      Settle(100000);
    }
    ASSERT_TRUE(ap_->FromDistributionSystem(Ethernet(a->CurrentAddress, kWired, down)));
    Settle(100000);
    std::vector<std::string> got;
    for (const auto& i : protocol_.Take()) got.push_back(Hex(i.bytes));
    EXPECT_EQ(got, std::vector<std::string>{Hex(Ethernet(a->CurrentAddress, kWired, down))});
  }
  // The path of the round and its counters: the 802.11 sequence number,
  // the TSC or PN.
  void SetPath(bool software) {
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    a->SwEncrypt = software ? 1 : 0;
    a->SwDecrypt = software ? 1 : 0;
    MpInstallDefaultKeys(a);  // the security register follows the flags
    a->TxPath.SequenceNumber = 0x200;
    a->TkipTxIv = 0x2A0000000100ULL;
    NdisReleaseSpinLock(&a->AdapterLock);
  }

  machine::air::AccessPoint* ap_ = nullptr;
  machine::air::DistributionEndpoint ds_;
  std::vector<uint8_t> rsn_;  // the access point's RSN element instead of kRsnCcmp
};

TEST_P(SecurityConnectAirTest, ConnectsThroughTheOidsAndEveryFrameOpensWithTheKeyAlone) {
  const CipherCase& c = GetParam();
  const bool wep = c.oid == OID_802_11_ADD_WEP;
  const bool tkip = std::string(c.name) == "tkip";
  Join(c);
  if (HasFatalFailure()) return;
  AdapterContext* a = Adapter();

  std::vector<std::vector<UCHAR>> up;
  for (UINT n : {60u, 1200u}) {
    std::vector<UCHAR> p;
    for (UINT i = 0; i < n; ++i) p.push_back(static_cast<UCHAR>(n + 3 * i));
    up.push_back(p);
  }
  std::vector<UCHAR> down;
  for (UINT i = 0; i < 300; ++i) down.push_back(static_cast<UCHAR>(0x5A ^ i));
  std::vector<UCHAR> down2 = down;
  down2[0] ^= 0xFF;

  // The key table's round, then the driver's with the counters set back.
  PacketMaker packets;
  size_t from = 0;
  CardDataFrames(from);
  SetPath(false);
  {
    SCOPED_TRACE("the key table");
    Round(packets, up, down, wep);
  }
  const std::vector<std::string> keyTable = CardDataFrames(from);
  SetPath(true);
  {
    SCOPED_TRACE("the driver");
    Round(packets, up, down2, wep);
  }
  const std::vector<std::string> software = CardDataFrames(from);
  EXPECT_EQ(keyTable.size(), up.size());
  EXPECT_EQ(software, keyTable) << "both paths put the same frames on the air";

  // What reached the wired side: each packet once under TKIP and CCMP (the
  // second round's frames repeat the counters), twice under WEP.
  std::vector<std::string> wired, expectedWired;
  for (const auto& f : ds_.Take()) wired.push_back(Hex(f));
  for (int round = 0; round < (wep ? 2 : 1); ++round)
    for (const auto& p : up) expectedWired.push_back(Hex(Ethernet(kWired, a->CurrentAddress, p)));
  EXPECT_EQ(wired, expectedWired);
  EXPECT_EQ(ap_->CipherCounts().replays, wep ? 0u : up.size());
  EXPECT_EQ(ap_->CipherCounts().micFailures, 0u);
  EXPECT_EQ(ap_->CipherCounts().undecryptable, 0u);

  // The access point's replay of its last frame: dropped and counted
  // (WEP has no counter to tell it by).
  const ULONG replays = a->RxReplaysDropped;
  ASSERT_TRUE(ap_->ReplayLastTo(machine::air::MacAddress{a->CurrentAddress[0], a->CurrentAddress[1],
                                                         a->CurrentAddress[2], a->CurrentAddress[3],
                                                         a->CurrentAddress[4], a->CurrentAddress[5]}));
  Settle(100000);
  EXPECT_EQ(protocol_.Take().size(), wep ? 1u : 0u);
  EXPECT_EQ(a->RxReplaysDropped - replays, wep ? 0u : 1u);
  aps_.clear();

  // Every data frame of the capture opened outside with the key alone.
  std::vector<std::string> upPlain, downPlain;
  for (const auto& p : up) upPlain.push_back(Hex(p));
  downPlain = {Hex(down), Hex(down2), Hex(down2)};  // the last one the replay
  if (!tkip) {
    const std::vector<std::string> prefs = {"wlan.enable_decryption:TRUE",
                                            std::string("uat:80211_keys:\"") + c.tsharkKind + "\",\"" + c.key + "\""};
    const auto rows = TsharkFields(capture_, {"wlan.fc.ds", "data.data"},
                                   "wlan.fc.type_subtype == 0x0020 && wlan.fc.retry == 0 && llc.type == 0x88b5", prefs);
    std::vector<std::string> fromCard, toCard;
    for (const auto& r : rows) (r[0] == "0x01" ? fromCard : toCard).push_back(r[1]);
    std::vector<std::string> expectedUp = upPlain;
    expectedUp.insert(expectedUp.end(), upPlain.begin(), upPlain.end());
    EXPECT_EQ(fromCard, expectedUp);
    EXPECT_EQ(toCard, downPlain);
    EXPECT_EQ(TsharkProblems(capture_, prefs), std::vector<std::string>{});
    return;
  }
  const std::string snap = "aaaa03000000" "88b5";
  std::vector<std::string> expectedUp;
  for (int round = 0; round < 2; ++round)
    for (const auto& p : upPlain) expectedUp.push_back(snap + p);
  EXPECT_EQ(machine::air::testing::PythonJudgeLines(TAMSO_SECURITY_FRAMES,
                                                    {"tkip", capture_, c.key, AddressText(a->CurrentAddress)}),
            expectedUp);
  const std::vector<std::string> judged = machine::air::testing::PythonJudgeLines(
      TAMSO_AP_CIPHER_FRAMES, {"judge", capture_, "tkip", c.key, AddressText(kAp)});
  ASSERT_EQ(judged.size(), 3u);
  EXPECT_EQ(judged[0].substr(judged[0].find(' ') + 1), snap + downPlain[0]);
  EXPECT_EQ(judged[1].substr(judged[1].find(' ') + 1), snap + downPlain[1]);
  EXPECT_EQ(judged[2], judged[1]) << "the replay: the same counter again";
}

// Packets above the fragmentation threshold (256 and 512 bytes, set
// through its OID) leave the card in fragments, each encrypted on its own;
// the access point opens each, puts the MSDU together and hands its wired
// side the packet whole, whose answer comes back to the card: an ICMP echo
// request of 1,000 bytes and its reply, under each cipher and in the open
// (no cipher modes, no key).
class FragmentedEchoAirTest : public SecurityConnectAirTest {};

// The cipher cases and the open one: open system, encryption off.
std::vector<CipherCase> OpenAndCipherCases() {
  std::vector<CipherCase> cases = {{"open", 0, 1, 0, "", ""}};
  cases.insert(cases.end(), std::begin(kCipherCases), std::end(kCipherCases));
  return cases;
}

TEST_P(FragmentedEchoAirTest, EchoRequestsReachTheWiredSideWholeAndAreAnswered) {
  const CipherCase& c = GetParam();
  Join(c);
  if (HasFatalFailure()) return;
  AdapterContext* a = Adapter();
  PacketMaker packets;
  for (ULONG threshold : {256u, 512u}) {
    SCOPED_TRACE("threshold " + std::to_string(threshold));
    ASSERT_EQ(Set(miniport_, OID_802_11_FRAGMENTATION_THRESHOLD, UlongBytes(threshold)).status, NDIS_STATUS_SUCCESS);
    const std::vector<UCHAR> request = Icmpv4Echo(8, static_cast<USHORT>(threshold), 1000);
    PNDIS_PACKET p = packets.Make(kWired, a->CurrentAddress, 0x0800, request);
    kernel::SendPackets(miniport_, &p, 1);
    Settle(100000);
    std::vector<std::string> wired;
    for (const auto& f : ds_.Take()) wired.push_back(Hex(f));
    EXPECT_EQ(wired, std::vector<std::string>{Hex(Ethernet(kWired, a->CurrentAddress, 0x0800, request))});
    // The wired side's answer: the echo reply.
    const std::vector<UCHAR> reply = Icmpv4Echo(0, static_cast<USHORT>(threshold), 1000);
    ASSERT_TRUE(ap_->FromDistributionSystem(Ethernet(a->CurrentAddress, kWired, 0x0800, reply)));
    Settle(100000);
    std::vector<std::string> got;
    for (const auto& i : protocol_.Take()) got.push_back(Hex(i.bytes));
    EXPECT_EQ(got, std::vector<std::string>{Hex(Ethernet(a->CurrentAddress, kWired, 0x0800, reply))});
  }
  EXPECT_EQ(ap_->CipherCounts().replays, 0u);
  EXPECT_EQ(ap_->CipherCounts().micFailures, 0u);
  EXPECT_EQ(ap_->CipherCounts().undecryptable, 0u);
  aps_.clear();
  // The card's fragments: more than one per packet, each with its number.
  const auto frags = TsharkFields(capture_, {"wlan.frag"},
                                  "wlan.fc.type_subtype == 0x0020 && wlan.fc.retry == 0 && wlan.fc.ds == 0x1",
                                  {"wlan.defragment:FALSE"});
  size_t later = 0;
  for (const auto& r : frags) later += r[0] != "0" ? 1 : 0;
  EXPECT_GE(later, 2u + 1u) << "1,000 bytes in fragments at both thresholds";
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Ciphers, FragmentedEchoAirTest, ::testing::ValuesIn(OpenAndCipherCases()),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Ciphers, SecurityConnectAirTest, ::testing::ValuesIn(kCipherCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Cipher code 5 (WEP with CKIP) chosen through the vendor OID, the WEP key
// through its OID, and the card's own connect to a WEP access point: CKIP's
// key permutation and MIC are on only when the adapter's CCX support is on
// and the access point announces the CCX element (id 133); the data frames
// the card sends then open in the second CKIP implementation
// (ckip_reference.py) under the key's CKIP form, ICV and MIC right, MIC
// sequence numbers from 0; otherwise they are plain WEP, opened by tshark
// with the WEP key alone.
struct CkipConnectCase {
  const char* name;
  bool ccx;      // SupportCCX
  bool element;  // the access point's beacons carry element 133
  bool ckip;     // the frames are CKIP's
};

// An access point whose RSN element names TKIP as the group cipher beside
// CCMP for pairs: once the card is associated with it, the group key the
// operating system installs goes into the chip's key table as a TKIP key,
// the pairwise key as a CCMP key; with the element naming CCMP for both,
// both are CCMP keys.
class MixedGroupCipherAirTest : public SecurityConnectAirTest {
 protected:
  // Joins with the access point's group suite type `group` in its RSN
  // element, installs a group key of index 1 for every station (32 bytes,
  // as TKIP's); the key types of the pairwise and the group entry.
  std::pair<unsigned, unsigned> KeyTypesWithGroupSuite(UCHAR group) {
    rsn_ = kRsnCcmp;
    rsn_[5] = group;
    Join(GetParam());
    if (HasFatalFailure()) return {};
    std::vector<UCHAR> record(32 + 32, 0);
    const ULONG fields[3] = {static_cast<ULONG>(record.size()), 1, 32};
    std::memcpy(record.data(), fields, sizeof fields);
    std::fill(record.begin() + 12, record.begin() + 18, 0xFF);
    for (size_t i = 0; i < 32; ++i) record[32 + i] = static_cast<UCHAR>(0xA0 + i);
    EXPECT_EQ(Set(miniport_, OID_802_11_ADD_KEY, record).status, NDIS_STATUS_SUCCESS);
    Settle(10000);
    const machine::KeyTable::Entry pairwise = card_->Chip().Keys().At(0);
    const machine::KeyTable::Entry groupEntry = card_->Chip().Keys().At(1);
    EXPECT_TRUE(pairwise.Written());
    EXPECT_TRUE(groupEntry.Written());
    EXPECT_EQ(groupEntry.mac, (std::array<uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    return {pairwise.KeyType(), groupEntry.KeyType()};
  }
};

TEST_P(MixedGroupCipherAirTest, ATkipGroupSuiteMakesTheGroupKeyATkipKey) {
  EXPECT_EQ(KeyTypesWithGroupSuite(2), (std::pair<unsigned, unsigned>{4, 2})) << "CCMP pairs, TKIP group";
}

TEST_P(MixedGroupCipherAirTest, ACcmpGroupSuiteKeepsTheGroupKeyACcmpKey) {
  EXPECT_EQ(KeyTypesWithGroupSuite(4), (std::pair<unsigned, unsigned>{4, 4}));
}

INSTANTIATE_TEST_SUITE_P(Ccmp, MixedGroupCipherAirTest, ::testing::Values(kCipherCases[3]),
                         [](const ::testing::TestParamInfo<CipherCase>& i) { return std::string(i.param.name); });

class CkipConnectAirTest : public ScriptedAirFixture, public ::testing::WithParamInterface<CkipConnectCase> {};

TEST_P(CkipConnectAirTest, CkipIsOnWithTheAccessPointsCcxElement) {
  const CkipConnectCase& k = GetParam();
  const CipherCase& wep = kCipherCases[1];  // 104-bit
  AdapterContext* a = Adapter();
  a->SupportCCX = k.ccx ? 1 : 0;
  for (NDIS_STATUS s : SetCipherModes(miniport_, wep)) ASSERT_EQ(s, NDIS_STATUS_SUCCESS);
  ASSERT_EQ(Set(miniport_, OID_ZX_ENCRYPTION_ALGORITHM, UlongBytes(CipherWepCkip)).status, NDIS_STATUS_SUCCESS);
  ASSERT_EQ(AddKey(miniport_, wep, kAp), NDIS_STATUS_SUCCESS);

  machine::air::PeerScript s;
  s.ssid = kSsid;
  std::copy(kAp, kAp + 6, s.address.begin());
  s.channel = 6;
  ScriptKeys(s, wep);
  if (k.element) {
    // Element 133 with a body of the length access points give it.
    std::vector<uint8_t> ccx = {133, 30};
    ccx.resize(2 + 30, 0);
    const char name[] = "tamso-ap";
    std::copy(name, name + sizeof name - 1, ccx.begin() + 12);
    s.extraElements = ccx;
  }
  AddAp(s);
  ScanByOid();
  ASSERT_EQ(SetSsid(kSsid).status, NDIS_STATUS_SUCCESS);
  ASSERT_TRUE(RunUntil(6000, [](AdapterContext* c) { return c->MediaStatus == NDIS_STATUS_MEDIA_CONNECT && c->LinkUp; }))
      << "not connected";

  PacketMaker packets;
  const UCHAR wired[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x5B};
  std::vector<std::vector<UCHAR>> payloads;
  for (UINT n : {48u, 700u}) {
    std::vector<UCHAR> p;
    for (UINT i = 0; i < n; ++i) p.push_back(static_cast<UCHAR>(0x40 + 11 * i));
    payloads.push_back(p);
    PNDIS_PACKET packet = packets.Make(wired, a->CurrentAddress, 0x88B5, p);
    kernel::SendPackets(miniport_, &packet, 1);
    Settle(100000);
  }
  aps_.clear();

  std::vector<machine::air::PcapRecord> records;
  std::string error;
  ASSERT_TRUE(machine::air::ReadPcap(capture_, false, records, error)) << error;
  std::vector<std::string> sent;
  for (const auto& r : records) {
    const std::vector<uint8_t>& m = r.mpdu;
    if (m.size() >= 24 && m[0] == 0x08 && (m[1] & 0x48) == 0x40 && std::equal(a->CurrentAddress, a->CurrentAddress + 6, m.begin() + 10))
      sent.push_back(Hex(m));
  }
  ASSERT_EQ(sent.size(), payloads.size());
  if (k.ckip) {
    const std::string key = wep.key + wep.key.substr(0, 6);
    std::vector<std::string> cases, expected;
    for (size_t i = 0; i < sent.size(); ++i) {
      cases.push_back("open " + key + " " + sent[i]);
      char sequence[17];
      std::snprintf(sequence, sizeof sequence, "%08zx", 2 * i);
      expected.push_back(std::string("icv-ok mic-ok ") + sequence + " 88b5" + Hex(payloads[i]));
    }
    EXPECT_EQ(Reference(cases), expected);
    return;
  }
  const std::vector<std::string> prefs = {"wlan.enable_decryption:TRUE",
                                          std::string("uat:80211_keys:\"wep\",\"") + wep.key + "\""};
  const auto rows = TsharkFields(capture_, {"data.data"},
                                 "wlan.fc.type_subtype == 0x0020 && wlan.fc.ds == 0x01 && llc.type == 0x88b5", prefs);
  std::vector<std::string> opened, expected;
  for (const auto& r : rows) opened.push_back(r[0]);
  for (const auto& p : payloads) expected.push_back(Hex(p));
  EXPECT_EQ(opened, expected);
}

const CkipConnectCase kCkipConnectCases[] = {
    {"ccx_element", true, true, true},
    {"no_ccx_element", true, false, false},
    {"ccx_support_off", false, true, false},
};

INSTANTIATE_TEST_SUITE_P(Ccx, CkipConnectAirTest, ::testing::ValuesIn(kCkipConnectCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace miniport_testing
