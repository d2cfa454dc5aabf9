// The association and configuration OIDs on a started card: the answers
// of a card without a link, the values that are only stored, the rate
// list, the network type, the configuration record that retunes the
// radio, the power mode and the keys the infrastructure mode clears; and,
// against a scripted access point on the air (every frame judged by
// tshark), the SSID set that connects, the same SSID set again, the
// disassociation and the operating system's unprintable placeholder SSID.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/hal/channel/channel_switch.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/scripted_air_fixture.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "machine/air/medium/rf_tuning.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace miniport_testing {
namespace {

using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

constexpr ULONG kDs = 1, kOfdm24 = 3, kAutomatic = 4;

class OidAssociationTest : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    PlugCard();
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
  }
  ULONG QueryUlong(NDIS_OID oid) {
    const OidAnswer a = Query(miniport_, oid, 4);
    EXPECT_EQ(a.status, NDIS_STATUS_SUCCESS) << std::hex << oid;
    EXPECT_EQ(a.bytesDone, 4u) << std::hex << oid;
    return a.Ulong();
  }
  NDIS_STATUS SetUlong(NDIS_OID oid, ULONG value) { return Set(miniport_, oid, UlongBytes(value)).status; }
};

TEST_F(OidAssociationTest, ACardWithoutALinkAnswers) {
  struct Case {
    NDIS_OID oid;
    ULONG value;
  };
  // NDIS: infrastructure mode 2 is Ndis802_11AutoUnknown; one antenna.
  const Case cases[] = {
      {OID_802_11_SSID, 0},
      {OID_802_11_INFRASTRUCTURE_MODE, 2},
      {OID_802_11_NUMBER_OF_ANTENNAS, 1},
      {OID_802_11_RX_ANTENNA_SELECTED, 1},
      {OID_802_11_TX_ANTENNA_SELECTED, 1},
      {OID_802_11_DISASSOCIATE, 1},
      {OID_802_11_ADD_WEP, 1},
      {OID_802_11_REMOVE_WEP, 1},
      {OID_802_11_BSSID_LIST_SCAN, 1},
      {OID_802_11_RELOAD_DEFAULTS, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(QueryUlong(c.oid), c.value) << std::hex << c.oid;

  const OidAnswer bssid = Query(miniport_, OID_802_11_BSSID, 6);
  EXPECT_EQ(bssid.status, NDIS_STATUS_ADAPTER_NOT_READY);
  EXPECT_EQ(bssid.bytesDone, 0u);
  EXPECT_TRUE(bssid.Untouched());

  const OidAnswer rates = Query(miniport_, OID_802_11_SUPPORTED_RATES, 8);
  EXPECT_EQ(rates.bytes, (std::vector<UCHAR>{0x82, 0x84, 0x8B, 0x96, 0, 0, 0, 0}));

  // No home channel: no power to compare. (The start's network start has
  // given the card one; it is taken away for this case.)
  NdisAcquireSpinLock(&Adapter()->AdapterLock);
  Adapter()->HomeChannel = 0;
  NdisReleaseSpinLock(&Adapter()->AdapterLock);
  const OidAnswer power = Query(miniport_, OID_802_11_TX_POWER_LEVEL, 4);
  EXPECT_EQ(power.bytesDone, 1u);
  EXPECT_EQ(power.bytes[0], 0);

  // The network types: written straight into a buffer of at least 20 bytes.
  const OidAnswer tooShort = Query(miniport_, OID_802_11_NETWORK_TYPES_SUPPORTED, 19);
  EXPECT_EQ(tooShort.status, NDIS_STATUS_BUFFER_TOO_SHORT);
  EXPECT_EQ(tooShort.bytesNeeded, 20u);
  EXPECT_TRUE(tooShort.Untouched());
  const OidAnswer types = Query(miniport_, OID_802_11_NETWORK_TYPES_SUPPORTED, 20);
  ASSERT_EQ(types.status, NDIS_STATUS_SUCCESS);
  ASSERT_EQ(types.bytesDone, 12u) << "the 2.4 GHz RF chip: DS and OFDM24";
  EXPECT_EQ(types.Ulong(0), 2u);
  EXPECT_EQ(types.Ulong(4), kDs);
  EXPECT_EQ(types.Ulong(8), kOfdm24);
  EXPECT_TRUE(types.Untouched(12));
}

TEST_F(OidAssociationTest, StoredValuesAreAnsweredBack) {
  struct Case {
    NDIS_OID oid;
    ULONG value;
  };
  // Outside the settings' ranges too: these sets have no range check.
  const Case cases[] = {
      {OID_802_11_FRAGMENTATION_THRESHOLD, 300},
      {OID_802_11_FRAGMENTATION_THRESHOLD, 5000},
      {OID_802_11_RTS_THRESHOLD, 0},
      {OID_802_11_RTS_THRESHOLD, 2347},
      {OID_802_11_RSSI_TRIGGER, 0xFFFFFFB5},  // -75 dBm
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetUlong(c.oid, c.value), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(QueryUlong(c.oid), c.value) << std::hex << c.oid;
  }
  // The TX power level set is stored only: the query still answers the
  // power the radio uses.
  const UCHAR inUse = Query(miniport_, OID_802_11_TX_POWER_LEVEL, 1).bytes[0];
  ASSERT_NE(inUse, 50);
  ASSERT_EQ(SetUlong(OID_802_11_TX_POWER_LEVEL, 50), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(Query(miniport_, OID_802_11_TX_POWER_LEVEL, 1).bytes[0], inUse);
}

TEST_F(OidAssociationTest, DesiredRatesBecomeTheRateSet) {
  // NDIS rate bytes: 500 kb/s units, bit 7 basic. 0x7F and 0x01 are no
  // 802.11 rate and are skipped; the zero ends nothing.
  const std::vector<UCHAR> wanted = {0x16, 0x82, 0x00, 0x7F, 0x84, 0x0B, 0x01, 0x6C};
  const OidAnswer set = Set(miniport_, OID_802_11_DESIRED_RATES, wanted);
  ASSERT_EQ(set.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(set.bytesDone, wanted.size());
  const OidAnswer rates = Query(miniport_, OID_802_11_DESIRED_RATES, 16);
  ASSERT_EQ(rates.status, NDIS_STATUS_SUCCESS);
  // In rate order: 1 and 2 Mb/s basic, 5.5, 11 and 54 Mb/s.
  EXPECT_EQ(std::vector<UCHAR>(rates.bytes.begin(), rates.bytes.begin() + rates.bytesDone),
            (std::vector<UCHAR>{0x82, 0x84, 0x0B, 0x16, 0x6C}));

  // A list that names no rate changes nothing.
  EXPECT_EQ(Set(miniport_, OID_802_11_DESIRED_RATES, {0x00, 0x7F}).status, NDIS_STATUS_INVALID_DATA);
  EXPECT_EQ(Query(miniport_, OID_802_11_DESIRED_RATES, 16).bytesDone, 5u);
}

TEST_F(OidAssociationTest, NetworkTypeSetsTheWirelessModeAndIsAnsweredBack) {
  struct Case {
    ULONG set;
    ULONG answered;
  };
  // Automatic is answered as DS.
  const Case cases[] = {{kDs, kDs}, {kOfdm24, kOfdm24}, {kAutomatic, kDs}, {kOfdm24, kOfdm24}};
  for (const Case& c : cases) {
    const OidAnswer a = Set(miniport_, OID_802_11_NETWORK_TYPE_IN_USE, UlongBytes(c.set));
    ASSERT_EQ(a.status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(a.bytesDone, 4u);
    EXPECT_EQ(QueryUlong(OID_802_11_NETWORK_TYPE_IN_USE), c.answered) << "set " << c.set;
    // A change of mode starts a survey; let it end.
    for (int i = 0; i < 200 && Adapter()->SurveyRunning; ++i) {
      kernel::Clock::Get().SleepFor(50 * kernel::Clock::kMillisecond);
      kernel::Clock::Get().WaitDispatcherIdle();
    }
  }
  // The same type again: nothing starts.
  ASSERT_EQ(SetUlong(OID_802_11_NETWORK_TYPE_IN_USE, kOfdm24), NDIS_STATUS_SUCCESS);
  EXPECT_FALSE(Adapter()->SurveyRunning);
}

TEST_F(OidAssociationTest, ConfigurationRetunesTheRadioAndIsAnsweredBack) {
  // Channel 11 is 2462 MHz; DSConfig is in kHz.
  ULONG record[8] = {32, 200, 0, 2462000, 16, 0, 0, 0};
  std::vector<UCHAR> bytes(32);
  std::memcpy(bytes.data(), record, 32);
  ASSERT_EQ(Set(miniport_, OID_802_11_CONFIGURATION, bytes).status, NDIS_STATUS_SUCCESS);
  kernel::Clock::Get().SleepFor(20 * kernel::Clock::kMillisecond);
  kernel::Clock::Get().WaitDispatcherIdle();
  EXPECT_EQ(machine::air::TunedCentreMhz(*card_->Rf()), std::optional<unsigned>(2462));

  const OidAnswer a = Query(miniport_, OID_802_11_CONFIGURATION, 32);
  ASSERT_EQ(a.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(a.Ulong(0), 32u);
  EXPECT_EQ(a.Ulong(4), 0u) << "no beacon period without a network";
  EXPECT_EQ(a.Ulong(12), 2462000u);
  EXPECT_EQ(a.Ulong(16), 16u) << "the FH record's length";
  // On its home channel the radio sends at the EEPROM's power: 100 percent.
  const OidAnswer power = Query(miniport_, OID_802_11_TX_POWER_LEVEL, 1);
  EXPECT_EQ(power.bytesDone, 1u);
  EXPECT_EQ(power.bytes[0], 100);
  // A working power below the EEPROM's is its percentage of it.
  struct PowerCase {
    UCHAR eeprom, working, percent;
  };
  for (const PowerCase c : {PowerCase{20, 15, 75}, PowerCase{40, 10, 25}, PowerCase{30, 29, 96}}) {
    NdisAcquireSpinLock(&Adapter()->AdapterLock);
    Adapter()->EepromOfdmTxPower[11] = c.eeprom;
    Adapter()->OfdmTxPower[11] = c.working;
    NdisReleaseSpinLock(&Adapter()->AdapterLock);
    EXPECT_EQ(Query(miniport_, OID_802_11_TX_POWER_LEVEL, 1).bytes[0], c.percent) << int(c.working);
  }

  // A frequency that is no channel of the list leaves the radio where it is.
  record[3] = 2463000;
  std::memcpy(bytes.data(), record, 32);
  ASSERT_EQ(Set(miniport_, OID_802_11_CONFIGURATION, bytes).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(Query(miniport_, OID_802_11_CONFIGURATION, 32).Ulong(12), 2462000u);
}

TEST_F(OidAssociationTest, PowerModeChangesOutsideAnIbssOnly) {
  ASSERT_EQ(SetUlong(OID_802_11_POWER_MODE, 1), NDIS_STATUS_SUCCESS);  // MAX_PSP
  EXPECT_EQ(QueryUlong(OID_802_11_POWER_MODE), 1u);
  // Only the low byte counts.
  ASSERT_EQ(SetUlong(OID_802_11_POWER_MODE, 0x102), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(QueryUlong(OID_802_11_POWER_MODE), 2u);
  // NDIS has three power modes (CAM, MAX_PSP, Fast_PSP): others are refused.
  for (ULONG mode : {3u, 0xFFu, 0x1FFu}) {
    EXPECT_EQ(SetUlong(OID_802_11_POWER_MODE, mode), NDIS_STATUS_INVALID_DATA) << mode;
    EXPECT_EQ(QueryUlong(OID_802_11_POWER_MODE), 2u) << mode;
  }
  Adapter()->IbssLinkUp = 1;
  EXPECT_EQ(SetUlong(OID_802_11_POWER_MODE, 0), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(QueryUlong(OID_802_11_POWER_MODE), 2u) << "unchanged while an IBSS is up";
  Adapter()->IbssLinkUp = 0;
}

TEST_F(OidAssociationTest, InfrastructureModeClearsTheKeysAndStartsNothing) {
  // A 40-bit WEP key (NDIS_802_11_WEP: Length, KeyIndex with the transmit
  // bit, KeyLength, the material), and WEP on.
  std::vector<UCHAR> wep(12 + 5, 0);
  const ULONG header[3] = {17, 0x80000000u, 5};
  std::memcpy(wep.data(), header, 12);
  std::memcpy(wep.data() + 12, "\x01\x02\x03\x04\x05", 5);
  ASSERT_EQ(Set(miniport_, OID_802_11_ADD_WEP, wep).status, NDIS_STATUS_SUCCESS);
  ASSERT_EQ(SetUlong(OID_802_11_WEP_STATUS, 0), NDIS_STATUS_SUCCESS);
  // NDIS: Ndis802_11Encryption1Enabled 0, Ndis802_11Encryption1KeyAbsent 2.
  ASSERT_EQ(QueryUlong(OID_802_11_WEP_STATUS), 0u) << "the key was not taken";

  ASSERT_EQ(SetUlong(OID_802_11_INFRASTRUCTURE_MODE, 2), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(QueryUlong(OID_802_11_WEP_STATUS), 0u) << "automatic keeps the keys";
  ASSERT_EQ(SetUlong(OID_802_11_INFRASTRUCTURE_MODE, 1), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(QueryUlong(OID_802_11_WEP_STATUS), 2u) << "infrastructure clears every key";
  EXPECT_FALSE(Adapter()->SurveyRunning);
  EXPECT_EQ(QueryUlong(OID_802_11_INFRASTRUCTURE_MODE), 2u) << "still no network";
}

// Against a scripted access point on the air.
class OidAssociationAirTest : public ScriptedAirFixture {
 protected:
  static constexpr machine::air::MacAddress kAp = {0x02, 0x00, 0x00, 0x00, 0x20, 0x01};
  static constexpr char kSsid[] = "tamso-oids";
  static constexpr unsigned kChannel = 6;

  void SetUp() override {
    ScriptedAirFixture::SetUp();
    if (IsSkipped()) return;
    machine::air::PeerScript script;
    script.ssid = kSsid;
    script.address = kAp;
    script.channel = kChannel;
    AddAp(script);
  }
  // The management frames the card sent, as tshark reads them.
  std::vector<std::vector<std::string>> CardFrames(const std::vector<std::string>& fields,
                                                   const std::string& more = "") {
    return TsharkFields(capture_, fields,
                        "wlan.fc.type == 0 && wlan.sa == " + AddressText(Adapter()->CurrentAddress) + more);
  }
  bool Logged(ULONG reason) {
    std::vector<ExportedEventRecord> out(kEventRingRecords);
    const ULONG bytes = MpCopyEventLog(Adapter(), out.data(), static_cast<ULONG>(out.size() * sizeof out[0]));
    for (ULONG i = 0; i < bytes / sizeof out[0]; ++i) {
      if (out[i].Record.ReasonId == reason) return true;
    }
    return false;
  }
  // The state the MAC leaves once associated with the access point: the
  // desired and current SSID, the BSSID, the link and the media state.
  void Associated() {
    ScanByOid();
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    const ULONG length = static_cast<ULONG>(std::strlen(kSsid));
    NdisZeroMemory(a->SSIDText, sizeof a->SSIDText);
    NdisMoveMemory(a->SSIDText, kSsid, length);
    a->SSID.Buffer = a->SSIDText;
    a->SSID.Length = static_cast<USHORT>(length);
    NdisMoveMemory(a->CurrentSsid.Bytes, kSsid, length);
    a->CurrentSsid.Length = length;
    NdisMoveMemory(a->CurrentBssid, kAp.data(), 6);
    a->CurrentBssidLength = 6;
    a->LinkUp = 1;
    a->MediaStatus = NDIS_STATUS_MEDIA_CONNECT;
    a->HomeChannel = kChannel;
    HalSwitchChannel(a, kChannel);
    NdisReleaseSpinLock(&a->AdapterLock);
    Settle();
  }
};

// tshark prints an SSID field as the hex of its bytes.
std::string SsidHex(const std::string& ssid) { return Hex(std::vector<uint8_t>(ssid.begin(), ssid.end())); }

TEST_F(OidAssociationAirTest, SsidSetStartsTheConnectToTheListedAp) {
  ScanByOid();
  ASSERT_TRUE(Listed(MacText(kAp))) << "the scan did not list the access point";
  ASSERT_EQ(SetSsid(kSsid).status, NDIS_STATUS_SUCCESS);
  Settle(500000);
  // The connect begins: an open-system authentication (sequence 1) to the AP.
  const auto auth = CardFrames({"wlan.da", "wlan.fixed.auth.alg", "wlan.fixed.auth_seq"},
                               " && wlan.fc.type_subtype == 0x0b");
  ASSERT_FALSE(auth.empty()) << "the SSID set started no authentication";
  EXPECT_EQ(auth[0][0], MacText(kAp));
  EXPECT_EQ(std::stoul(auth[0][1], nullptr, 0), 0u);
  EXPECT_EQ(std::stoul(auth[0][2], nullptr, 0), 1u);
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

TEST_F(OidAssociationAirTest, TheQueriesFollowTheLink) {
  Associated();
  const OidAnswer ssid = Query(miniport_, OID_802_11_SSID, 36);
  ASSERT_EQ(ssid.status, NDIS_STATUS_SUCCESS);
  ASSERT_EQ(ssid.bytesDone, 4 + std::strlen(kSsid)) << "the length and the SSID's bytes only";
  EXPECT_EQ(ssid.Ulong(0), std::strlen(kSsid));
  EXPECT_EQ(std::string(ssid.bytes.begin() + 4, ssid.bytes.begin() + 4 + std::strlen(kSsid)), kSsid);
  EXPECT_TRUE(ssid.Untouched(4 + std::strlen(kSsid)));
  const OidAnswer bssid = Query(miniport_, OID_802_11_BSSID, 6);
  ASSERT_EQ(bssid.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(AddressText(bssid.bytes.data()), MacText(kAp));
  EXPECT_EQ(Query(miniport_, OID_802_11_INFRASTRUCTURE_MODE, 4).Ulong(), 1u) << "Ndis802_11Infrastructure";
  EXPECT_NE(Query(miniport_, OID_802_11_CONFIGURATION, 32).Ulong(4), 0u) << "a beacon period with a link";
}

TEST_F(OidAssociationAirTest, TheSameSsidAgainReportsConnectedAndSendsNothing) {
  Associated();
  Settle();
  const size_t before = CardFrames({"frame.number"}).size();
  const size_t indications = protocol_.Statuses().size();
  ASSERT_EQ(SetSsid(kSsid).status, NDIS_STATUS_SUCCESS);
  Settle(200000);
  EXPECT_EQ(CardFrames({"frame.number"}).size(), before) << "a management frame was sent";
  const auto statuses = protocol_.Statuses();
  ASSERT_GT(statuses.size(), indications) << "no indication";
  EXPECT_EQ(statuses[indications], NDIS_STATUS_MEDIA_CONNECT);
  EXPECT_TRUE(Logged(EventReasonSsidForceConnected));
}

TEST_F(OidAssociationAirTest, DisassociateLeavesTheApAndEmptiesTheListUntilTheNextSsid) {
  Associated();
  ASSERT_FALSE(BssidList().empty());
  ASSERT_EQ(Set(miniport_, OID_802_11_DISASSOCIATE, {}).status, NDIS_STATUS_SUCCESS);
  Settle();
  // A disassociation with reason 8 (leaving the BSS), to the AP.
  const auto disassociations = CardFrames({"wlan.da", "wlan.fixed.reason_code"}, " && wlan.fc.type_subtype == 0x0a");
  ASSERT_EQ(disassociations.size(), 1u);
  EXPECT_EQ(disassociations[0][0], MacText(kAp));
  EXPECT_EQ(std::stoul(disassociations[0][1], nullptr, 0), 8u);
  EXPECT_EQ(Adapter()->MediaStatus, NDIS_STATUS_MEDIA_DISCONNECT);
  EXPECT_TRUE(Logged(EventReasonDisconnectByUpperLayer));
  EXPECT_EQ(Query(miniport_, OID_802_11_BSSID, 6).status, NDIS_STATUS_ADAPTER_NOT_READY);
  EXPECT_TRUE(BssidList().empty());
  ScanByOid();
  EXPECT_TRUE(BssidList().empty()) << "a scan does not end the disassociated state";

  ASSERT_EQ(SetSsid(kSsid).status, NDIS_STATUS_SUCCESS);
  EXPECT_FALSE(BssidList().empty());
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

TEST_F(OidAssociationAirTest, UnprintableSsidIsStoredButConnectsToNothing) {
  // The operating system's placeholder: bytes outside the printable range.
  ScanByOid();
  const std::string placeholder = {'\x01', '\x1f', '\x7f', 'x'};
  const std::string notProbe = " && wlan.fc.type_subtype != 0x04";
  const size_t before = CardFrames({"frame.number"}, notProbe).size();
  ASSERT_EQ(SetSsid(placeholder).status, NDIS_STATUS_SUCCESS);
  Settle(1000000);
  EXPECT_EQ(CardFrames({"frame.number"}, notProbe).size(), before) << "no authentication or association";
  // The link supervision's reconnect surveys may probe, never for the
  // placeholder.
  for (const auto& row : CardFrames({"wlan.ssid"}, " && wlan.fc.type_subtype == 0x04")) {
    EXPECT_NE(row[0], SsidHex(placeholder)) << "a probe named the placeholder";
  }
  EXPECT_NE(Adapter()->MediaStatus, NDIS_STATUS_MEDIA_CONNECT);
  EXPECT_EQ(Query(miniport_, OID_802_11_BSSID, 6).status, NDIS_STATUS_ADAPTER_NOT_READY);
}

TEST_F(OidAssociationAirTest, AScanAfterThePlaceholderProbesForTheLastPrintableSsid) {
  ASSERT_EQ(SetSsid("earlier-net").status, NDIS_STATUS_SUCCESS);
  Settle();
  ASSERT_EQ(SetSsid(std::string("\x01\x02", 2)).status, NDIS_STATUS_SUCCESS);
  const size_t before = CardFrames({"frame.number"}, " && wlan.fc.type_subtype == 0x04").size();
  ScanByOid();
  const auto probes = CardFrames({"wlan.ssid"}, " && wlan.fc.type_subtype == 0x04");
  ASSERT_GT(probes.size(), before);
  bool directed = false;
  for (size_t i = before; i < probes.size(); ++i) directed = directed || probes[i][0] == SsidHex("earlier-net");
  EXPECT_TRUE(directed) << "no probe request named the last printable SSID";
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

}  // namespace
}  // namespace miniport_testing
