// The vendor mode and state OIDs on a started card: their conformance table
// (each set and query with its status, bytes read or written and bytes
// needed, the codes the adapter library sends that have no case), then
// what each mode does to the card: the sniffer, the radio switched off
// and on, the wireless modes now and during a survey, the vendor element
// and its scan, the access-point mode with its station table and time, the
// priority window on the one clock, the access point's address and the
// channel list by mode.
#include <gtest/gtest.h>

#include <functional>

#include "driver/hal/radio_ports.h"
#include "driver/miniport/oid/bssid_list.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace miniport_testing {
namespace {

using Buffer = std::vector<UCHAR>;
const NDIS_STATUS kOk = NDIS_STATUS_SUCCESS;
const NDIS_STATUS kLength = NDIS_STATUS_INVALID_LENGTH;
const NDIS_STATUS kShort = NDIS_STATUS_BUFFER_TOO_SHORT;
constexpr ULONG kRegRxConfig = 0x44;
// What the receive configuration register must hold while the sniffer is on. A test that checks
// the restored value has to start from a different one.
constexpr ULONG kSnifferRxConfig = 0xB01CF72F;

Buffer Bytes(size_t n, UCHAR fill = 0) { return Buffer(n, fill); }
// The value in its four bytes, followed by extra zero bytes for a buffer longer than needed:
// Ulong(0, 4) is eight bytes long.
Buffer Ulong(ULONG v, size_t extra = 0) {
  Buffer b = UlongBytes(v);
  b.resize(4 + extra, 0);
  return b;
}
// {enable, length, `have` data bytes}.
Buffer VendorElement(UCHAR enable, UCHAR length, size_t have) {
  // The announced length and the bytes present are separate, so a buffer can claim more than it
  // holds: VendorElement(1, 35, 10) is 12 bytes long but announces 37. The data counts up from
  // 0x40, so a shifted copy would be noticed.
  Buffer b = {enable, length};
  for (size_t i = 0; i < have; ++i) b.push_back(static_cast<UCHAR>(0x40 + i));
  return b;
}

// Starts a fresh card for each test. The two helpers serve the checks between requests: one asks
// the driver through an OID, the other looks at its survey flag directly.
class OidVendorModesTest : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    PlugCard();
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
  }
  // Does not look at the status, so it suits only queries known to succeed with four bytes. After
  // a refusal or a shorter answer the number would contain bytes the driver never wrote.
  ULONG Ask(NDIS_OID oid) { return Query(miniport_, oid, 4).Ulong(); }
  bool Surveying() {
    // The flag is copied under the lock that guards it, and the lock is released before the caller
    // judges the copy. The answer holds for that moment only, as a running survey may end right
    // afterwards.
    NdisAcquireSpinLock(&Adapter()->AdapterLock);
    const bool running = Adapter()->SurveyRunning != 0;
    NdisReleaseSpinLock(&Adapter()->AdapterLock);
    return running;
  }
};

// The codes the adapter library sends that this driver has no case for.
const NDIS_OID kLibraryOidsWithoutCase[] = {
    OID_ZX_DEDICATE_PROBE, OID_ZX_TX_POWER,      OID_ZX_FORCE_TX_RATE,  OID_ZX_BSS_WIRELESS_MODE,
    OID_ZX_MAGIC_PACKET,   OID_ZX_AUTO_CHANNEL,  OID_ZX_HIDDEN_SSID,    OID_ZX_LOCKED_STA_ADDRESS,
    OID_ZX_STA_DATA_RATE,  OID_ZX_AP_CAPABILITY, OID_ZX_AP_PASSPHRASE,  OID_ZX_EEPROM_WRITE,
    OID_ZX_EEPROM_READ,    OID_ZX_EEPROM_RESULT,
};

// Every row checks both byte counts as well as the status, because a refusal must report nothing
// read, and what it reports as needed depends on the reason.
TEST_F(OidVendorModesTest, SetsAnswerTheirStatusBytesReadAndBytesNeeded) {
  struct Case {
    const char* why;
    NDIS_OID oid;
    Buffer content;
    NDIS_STATUS status;
    ULONG bytesRead, bytesNeeded;
  };
  // The modes in force, read before the table is built, so that the rows called unchanged send the
  // driver what it already has and cause no mode change.
  const UCHAR mode = Adapter()->WirelessMode;
  const UCHAR adhocMode = Adapter()->AdhocWirelessMode;
  // Bytes read is not always the buffer's length: eight bytes for the sniffer count as eight, but
  // 100 bytes of rates count as 12. A value out of range reports 0 needed, since a longer buffer
  // would not help; the vendor element shows both kinds, with 34 and 101 refused for their size
  // and 35 with only 10 bytes present needing 2 + 35 = 37.
  const Case cases[] = {
      {"sniffer, no buffer", OID_ZX_MONITOR_MODE, {}, kLength, 0, 4},
      {"sniffer, 3 bytes", OID_ZX_MONITOR_MODE, Bytes(3), kLength, 0, 4},
      {"sniffer off while off", OID_ZX_MONITOR_MODE, Ulong(0), kOk, 4, 0},
      {"sniffer off, longer", OID_ZX_MONITOR_MODE, Ulong(0, 4), kOk, 8, 0},
      {"no auto rescan, 3 bytes", OID_ZX_NO_AUTO_RESCAN, Bytes(3), kLength, 0, 4},
      {"no auto rescan off", OID_ZX_NO_AUTO_RESCAN, Ulong(0), kOk, 4, 0},
      {"radio, no buffer", OID_ZX_RADIO_OFF, {}, kLength, 0, 1},
      {"radio on", OID_ZX_RADIO_OFF, {0}, kOk, 1, 0},
      {"wireless mode, no buffer", OID_ZX_WIRELESS_MODE, {}, kLength, 0, 1},
      {"wireless mode unchanged, longer", OID_ZX_WIRELESS_MODE, {mode, 0, 0, 0}, kOk, 4, 0},
      {"wireless mode 3 is no mode", OID_ZX_WIRELESS_MODE, {3}, NDIS_STATUS_INVALID_DATA, 0, 0},
      {"ad hoc mode, no buffer", OID_ZX_ADHOC_WIRELESS_MODE, {}, kLength, 0, 1},
      {"ad hoc mode unchanged", OID_ZX_ADHOC_WIRELESS_MODE, {adhocMode}, kOk, 1, 0},
      {"ad hoc mode 0 is no mode", OID_ZX_ADHOC_WIRELESS_MODE, {0}, NDIS_STATUS_INVALID_DATA, 0, 0},
      {"desired rates, 11 bytes", OID_ZX_DESIRED_RATES, Bytes(11, 0x82), kLength, 0, 12},
      {"desired rates, 12 bytes", OID_ZX_DESIRED_RATES,
       {0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24, 0x30, 0x48, 0x60, 0x6C}, kOk, 12, 0},
      {"desired rates, 100 bytes: reads 12", OID_ZX_DESIRED_RATES, Bytes(100, 0x82), kOk, 12, 0},
      {"access-point mode, 3 bytes", OID_ZX_AP_MODE, Bytes(3), kLength, 0, 4},
      {"access-point mode 2 changes nothing", OID_ZX_AP_MODE, Ulong(2), kOk, 4, 0},
      {"priority window on", OID_ZX_TIMED_FLAG_ON, {}, kOk, 0, 0},
      {"priority window off", OID_ZX_TIMED_FLAG_OFF, Bytes(4), kOk, 4, 0},
      {"vendor element, no buffer", OID_ZX_VENDOR_IE, {}, kLength, 0, 1},
      {"vendor element off", OID_ZX_VENDOR_IE, {0}, kOk, 1, 0},
      {"vendor element without its length", OID_ZX_VENDOR_IE, {1}, kLength, 0, 2},
      {"vendor element of 34 bytes", OID_ZX_VENDOR_IE, VendorElement(1, 34, 34), kLength, 0, 0},
      {"vendor element of 101 bytes", OID_ZX_VENDOR_IE, VendorElement(1, 101, 101), kLength, 0, 0},
      {"vendor element past the buffer", OID_ZX_VENDOR_IE, VendorElement(1, 35, 10), kLength, 0, 37},
      {"channel switch, 1 byte", OID_ZX_CHANNEL_SWITCH, {6}, kLength, 0, 2},
      {"channel switch", OID_ZX_CHANNEL_SWITCH, {6, 3}, kOk, 2, 0},
      {"a query-only vendor OID", OID_ZX_CHANNEL_LIST, Ulong(0), NDIS_STATUS_INVALID_OID, 0, 0},
      {"the access point's address is only read", OID_ZX_AP_IP_ADDRESS, Ulong(0), NDIS_STATUS_INVALID_OID, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const OidAnswer a = Set(miniport_, c.oid, c.content);
    EXPECT_TRUE(a.guardIntact);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.bytesDone, c.bytesRead);
    EXPECT_EQ(a.bytesNeeded, c.bytesNeeded);
  }
  for (NDIS_OID oid : kLibraryOidsWithoutCase) {
    SCOPED_TRACE(testing::Message() << std::hex << "OID 0x" << oid);
    // Sets and queries of an unknown code are refused with different statuses. The 100 bytes make
    // sure that a short buffer is not the reason.
    EXPECT_EQ(Set(miniport_, oid, Bytes(100)).status, NDIS_STATUS_INVALID_OID);
    const OidAnswer q = Query(miniport_, oid, 100);
    EXPECT_EQ(q.status, NDIS_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(q.bytesDone, 0u);
    EXPECT_TRUE(q.Untouched());
  }
}

// Each code is asked twice, first with no room at all to learn the length it needs, then with
// eight bytes too many to see that it writes and reports only its own length.
TEST_F(OidVendorModesTest, StateQueriesAnswerTheirLengthAndRefuseShorterBuffers) {
  struct Case {
    NDIS_OID oid;
    ULONG length;
  };
  const Case cases[] = {
      {OID_ZX_AP_IP_ADDRESS, 4}, {OID_ZX_HW_RADIO_OFF, 4}, {OID_ZX_CAPABILITY_BIT, 4},
      {OID_ZX_TX_POWER_LEVEL, 1}, {OID_ZX_AP_TIME, 4},     {OID_ZX_AUTH_STATUS, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "OID 0x" << c.oid);
    const OidAnswer none = Query(miniport_, c.oid, 0);
    EXPECT_EQ(none.status, kShort);
    EXPECT_EQ(none.bytesNeeded, c.length);
    const OidAnswer longer = Query(miniport_, c.oid, c.length + 8);
    EXPECT_EQ(longer.status, kOk);
    EXPECT_EQ(longer.bytesDone, c.length);
    EXPECT_TRUE(longer.Untouched(c.length));
    EXPECT_TRUE(longer.guardIntact);
  }
  // The TX power level as the standard OID answers it.
  EXPECT_EQ(Query(miniport_, OID_ZX_TX_POWER_LEVEL, 1).bytes,
            Query(miniport_, OID_802_11_TX_POWER_LEVEL, 1).bytes);
  // Outside access-point mode: no station table, a time of 0.
  const OidAnswer table = Query(miniport_, OID_ZX_AP_STATION_TABLE, 6408);
  // The buffer has the full 6408 bytes the table takes in access-point mode, so the refusal comes
  // from the mode and not from the length.
  EXPECT_EQ(table.status, NDIS_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(table.bytesDone, 0u);
  EXPECT_TRUE(table.Untouched());
  const OidAnswer time = Query(miniport_, OID_ZX_AP_TIME, 8);
  // Four bytes although eight were offered; in access-point mode the same query answers eight.
  EXPECT_EQ(time.bytesDone, 4u);
  EXPECT_EQ(time.Ulong(), 0u);
  // The radio switch of a board without one never reads as off.
  EXPECT_EQ(Ask(OID_ZX_HW_RADIO_OFF), 0u);
}

TEST_F(OidVendorModesTest, TheSnifferPretendsALinkWithEveryFrameReceivedAndStopsTheSurveys) {
  AdapterContext* a = Adapter();
  // A receive configuration other than the sniffer's, to see it saved.
  const ULONG rxConfig = 0x0000E70A;
  // Written straight to the card through the driver's register access, so the value to be saved is
  // known exactly.
  HalWrite32(a, kRegRxConfig, rxConfig);
  // Makes sure the card kept every bit. Otherwise the comparison after the sniffer is switched off
  // would say nothing about the restore.
  ASSERT_EQ(Stored(kRegRxConfig), rxConfig);
  ASSERT_EQ(Set(miniport_, OID_ZX_MONITOR_MODE, Ulong(1)).status, kOk);
  EXPECT_EQ(Stored(kRegRxConfig), kSnifferRxConfig);
  // There is no association behind these answers. While sniffing, the driver reports an idle scan
  // and a connected medium, which NDIS numbers 0, and the vendor state answers 1, as it does when
  // associated.
  EXPECT_EQ(Ask(OID_ZX_SCAN_STATE), kScanStateIdle);
  EXPECT_EQ(Ask(OID_GEN_MEDIA_CONNECT_STATUS), 0u) << "connected";
  EXPECT_EQ(Ask(OID_ZX_CONNECTION_STATE), 1u);
  EXPECT_EQ(a->EncAlgorithm, 6u);
  // A second "on" saves nothing again; a scan request starts no survey.
  ASSERT_EQ(Set(miniport_, OID_ZX_MONITOR_MODE, Ulong(7)).status, kOk);
  ASSERT_EQ(Set(miniport_, OID_802_11_BSSID_LIST_SCAN, Ulong(0)).status, kOk);
  // The scan request was answered with success all the same, so only the flag shows that nothing
  // started.
  EXPECT_FALSE(Surveying());
  // Off: the receive configuration as it was, and a survey.
  ASSERT_EQ(Set(miniport_, OID_ZX_MONITOR_MODE, Ulong(0)).status, kOk);
  // Had the second switching on saved the register again, the sniffer's own value would have
  // replaced the saved one and would come back here.
  EXPECT_EQ(Stored(kRegRxConfig), rxConfig);
  EXPECT_EQ(a->SnifferMode, 0);
  EXPECT_EQ(Ask(OID_ZX_SCAN_STATE), kScanStateRunning);
  // Waits for the survey that switching off started, so that it does not run into the access-point
  // part below.
  EXPECT_TRUE(WaitForSurveyEnd(a));

  // In access-point mode the sniffer is not entered.
  a->ActingAsAp = 1;
  ASSERT_EQ(Set(miniport_, OID_ZX_MONITOR_MODE, Ulong(1)).status, kOk);
  EXPECT_EQ(a->SnifferMode, 0);
  EXPECT_EQ(Stored(kRegRxConfig), rxConfig);
  a->ActingAsAp = 0;
}

// Follows one cycle of off and on. Both switches change several fields together, so each is
// checked in both positions, and a scan is requested in between to show that it is accepted
// without effect.
TEST_F(OidVendorModesTest, TheRadioSwitchedOffDisconnectsAndScansNoMoreUntilSwitchedOn) {
  AdapterContext* a = Adapter();
  ASSERT_EQ(Set(miniport_, OID_ZX_RADIO_OFF, {1}).status, kOk);
  EXPECT_EQ(Ask(OID_ZX_RADIO_OFF), 1u);
  // NDIS numbers a disconnected medium 1 and a connected one 0.
  EXPECT_EQ(Ask(OID_GEN_MEDIA_CONNECT_STATUS), 1u) << "disconnected";
  EXPECT_EQ(a->RadioOff, 1);
  // Switching the radio off also sets the flag against automatic rescans, and switching it on must
  // clear it again, or the card would stay without them.
  EXPECT_EQ(a->NoAutoRescan, 1);
  ASSERT_EQ(Set(miniport_, OID_802_11_BSSID_LIST_SCAN, Ulong(0)).status, kOk);
  EXPECT_FALSE(Surveying());
  ASSERT_EQ(Set(miniport_, OID_ZX_RADIO_OFF, {0}).status, kOk);
  EXPECT_EQ(Ask(OID_ZX_RADIO_OFF), 0u);
  EXPECT_EQ(a->RadioOff, 0);
  EXPECT_EQ(a->NoAutoRescan, 0);
  EXPECT_EQ(a->SnifferMode, 0);
  EXPECT_TRUE(Surveying()) << "the radio on surveys";
  // The survey is left to finish, so that the test does not end in the middle of it.
  EXPECT_TRUE(WaitForSurveyEnd(a));
}

// The same set has two outcomes. Without a survey the radio changes mode and the scan lists are
// emptied at once; with one, only the setting is stored and the survey is asked to stop and finish
// the change.
TEST_F(OidVendorModesTest, AWirelessModeChangeAppliesAtOnceOrWhenTheSurveyEnds) {
  AdapterContext* a = Adapter();
  struct Case {
    const char* why;
    NDIS_OID oid;
    UCHAR from, to;
    bool survey;
  };
  const Case cases[] = {
      {"802.11b, no survey", OID_ZX_WIRELESS_MODE, 4, 2, false},
      {"802.11b/g during a survey", OID_ZX_WIRELESS_MODE, 2, 4, true},
      {"ad hoc 802.11b during a survey", OID_ZX_ADHOC_WIRELESS_MODE, 4, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A real survey must be over before the row raises the flag by hand, or its end could lower
    // the flag and carry out the pending change between the set and the checks.
    ASSERT_TRUE(WaitForSurveyEnd(a));
    // A reference to the field that the row's OID changes, so the start value and the check below
    // go to the same place.
    UCHAR& setting = c.oid == OID_ZX_WIRELESS_MODE ? a->WirelessMode : a->AdhocWirelessMode;
    // Written directly, so that the set finds a mode different from the one it brings and has a
    // change to make.
    setting = c.from;
    // These flags are cleared for every row because the survey rows leave them at 1; a leftover
    // would pass for the effect of this set.
    a->SurveyModeChangePending = 0;
    a->Survey.AbortRequest = 0;
    a->Survey.ConnectAfter = 0;
    a->ScanListCount = 2;
    a->AgedBssListCount = 3;
    // Taken before the set. In a survey row the radio's mode must still equal it afterwards,
    // though the setting has already changed.
    const UCHAR current = a->CurrentWirelessMode;
    NdisAcquireSpinLock(&a->AdapterLock);
    // Only the flag is raised and no survey is started, so nothing comes to its end and the
    // pending state stays in place for the checks.
    if (c.survey) a->SurveyRunning = 1;
    NdisReleaseSpinLock(&a->AdapterLock);
    ASSERT_EQ(Set(miniport_, c.oid, {c.to}).status, kOk);
    EXPECT_EQ(setting, c.to);
    if (c.survey) {
      EXPECT_EQ(a->SurveyModeChangePending, 1);
      EXPECT_EQ(a->Survey.AbortRequest, 1);
      EXPECT_EQ(a->Survey.ConnectAfter, 1);
      EXPECT_EQ(a->CurrentWirelessMode, current) << "the radio's mode is left to the survey's end";
      // The old lists stay as they are while the change is pending.
      EXPECT_EQ(a->AgedBssListCount, 3);
      NdisAcquireSpinLock(&a->AdapterLock);
      // No survey exists that would lower the flag, so the test does it; the next row would
      // otherwise wait for an end that never comes.
      a->SurveyRunning = 0;
      NdisReleaseSpinLock(&a->AdapterLock);
    } else {
      EXPECT_EQ(a->SurveyModeChangePending, 0);
      EXPECT_EQ(a->CurrentWirelessMode, c.to) << "applied to the radio";
      EXPECT_EQ(a->ScanListCount, 0);
      EXPECT_EQ(a->AgedBssListCount, 0);
    }
  }
}

// Plan and mode are written straight into the context, and the answer is checked as a marker byte
// 0xAA, a count and then that many channel numbers.
TEST_F(OidVendorModesTest, TheChannelListHoldsThePlansChannelsOfTheModesBands) {
  AdapterContext* a = Adapter();
  const Buffer low11 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const Buffer high = {36, 40, 44, 48, 52, 56, 60, 64};
  // Takes its first list by copy and appends to that, so the shared lists stay as they are.
  auto join = [](Buffer x, const Buffer& y) {
    x.insert(x.end(), y.begin(), y.end());
    return x;
  };
  struct Case {
    const char* why;
    UCHAR plan, mode;
    Buffer channels;
  };
  // Modes combine as bits: 1 | 4 lists the channels of both bands, the lower ones first. A plan
  // without channels in the band still succeeds, with a count of 0 and two bytes in all.
  const Case cases[] = {
      {"plan 0, 802.11b", 0, 2, low11},
      {"plan 0, 802.11b/g", 0, 4, low11},
      {"plan 0, 5 GHz", 0, 1, high},
      {"plan 5, 802.11b", 5, 2, {14}},
      {"plan 1, 5 GHz: none", 1, 1, {}},
      {"plan 6, 5 GHz", 6, 1, high},
      {"plan 0, both bands", 0, 1 | 4, join(low11, high)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    a->ChannelPlan = c.plan;
    a->WirelessMode = c.mode;
    const OidAnswer q = Query(miniport_, OID_ZX_CHANNEL_LIST, 200);
    // The longest list has 11 + 8 = 19 channels, so the answer takes at most 21 bytes and 200
    // leaves room for checking the tail.
    ASSERT_EQ(q.status, kOk);
    ASSERT_EQ(q.bytesDone, 2 + c.channels.size());
    EXPECT_EQ(q.bytes[0], 0xAA);
    EXPECT_EQ(q.bytes[1], c.channels.size());
    EXPECT_EQ(Buffer(q.bytes.begin() + 2, q.bytes.begin() + q.bytesDone), c.channels);
    EXPECT_TRUE(q.Untouched(q.bytesDone));
  }
  // The automatic mode lists the bands the card supports.
  a->ChannelPlan = 0;
  a->WirelessMode = 8;
  // The second byte of this answer numbers the modes differently from WirelessMode: here either of
  // the bits in 3 stands for the lower channels and 4 for the upper ones, whereas WirelessMode
  // uses 1 for 5 GHz.
  const ULONG supported = Query(miniport_, OID_ZX_SUPPORTED_MODES, 4).bytes[1];
  const OidAnswer automatic = Query(miniport_, OID_ZX_CHANNEL_LIST, 200);
  Buffer expected = (supported & 3) != 0 ? low11 : Buffer{};
  if (supported & 4) expected = join(expected, high);
  EXPECT_EQ(Buffer(automatic.bytes.begin() + 2, automatic.bytes.begin() + automatic.bytesDone), expected);
  const OidAnswer tooShort = Query(miniport_, OID_ZX_CHANNEL_LIST, 2);
  EXPECT_EQ(tooShort.status, kShort);
  // Two bytes would hold the marker and the count alone. The length needed includes them along
  // with the channels.
  EXPECT_EQ(tooShort.bytesNeeded, 2 + expected.size());
}

TEST_F(OidVendorModesTest, AVendorElementOutOfRangeLeavesTheOneInUseAndAnAcceptedOneScans) {
  AdapterContext* a = Adapter();
  // With 35 bytes this is the shortest element the tests see accepted; one byte less is refused
  // below.
  const Buffer element = VendorElement(1, 35, 35);
  ASSERT_EQ(Set(miniport_, OID_ZX_VENDOR_IE, element).status, kOk);
  EXPECT_EQ(a->ExtraVendorElementSet, 1);
  EXPECT_EQ(a->ExtraVendorElementLength, 35);
  // The stored copy starts behind the enable and length bytes, so it is compared from the third
  // byte of the request on.
  EXPECT_EQ(Buffer(a->ExtraVendorElement, a->ExtraVendorElement + 35), Buffer(element.begin() + 2, element.end()));
  EXPECT_TRUE(Surveying()) << "the scan that carries it";
  // Without this wait the survey of the accepted element could still be running when the refused
  // one is checked for not starting any.
  ASSERT_TRUE(WaitForSurveyEnd(a));
  EXPECT_EQ(Set(miniport_, OID_ZX_VENDOR_IE, VendorElement(1, 34, 34)).status, kLength);
  // Both elements begin with 0x40, so it is the length that tells the kept element from the
  // refused one.
  EXPECT_EQ(a->ExtraVendorElementLength, 35);
  EXPECT_EQ(a->ExtraVendorElement[0], 0x40);
  EXPECT_FALSE(Surveying());
  ASSERT_EQ(Set(miniport_, OID_ZX_VENDOR_IE, {0}).status, kOk);
  EXPECT_EQ(a->ExtraVendorElementSet, 0);
}

// Enters the mode through its OID, asks for what is answered only there, and leaves it again to
// see the station table refused once more.
TEST_F(OidVendorModesTest, AccessPointModeAnswersItsStationTableAndTime) {
  AdapterContext* a = Adapter();
  ASSERT_EQ(Set(miniport_, OID_ZX_AP_MODE, Ulong(1)).status, kOk);
  EXPECT_EQ(a->ActingAsAp, 1);
  EXPECT_EQ(Query(miniport_, OID_ZX_AP_MODE, 1).bytes, Buffer{1});
  const OidAnswer shortTable = Query(miniport_, OID_ZX_AP_STATION_TABLE, 6407);
  EXPECT_EQ(shortTable.status, kShort);
  EXPECT_EQ(shortTable.bytesNeeded, 6408u);
  EXPECT_TRUE(shortTable.Untouched());
  const OidAnswer table = Query(miniport_, OID_ZX_AP_STATION_TABLE, 6416);
  ASSERT_EQ(table.status, kOk);
  EXPECT_EQ(table.bytesDone, 6408u);
  // The table opens with two words, the size of what follows and a count of 100. 8 + 6400 gives
  // the 6408 bytes needed.
  EXPECT_EQ(table.Ulong(0), 6400u);
  EXPECT_EQ(table.Ulong(4), 100u);
  EXPECT_TRUE(table.Untouched(6408));
  const OidAnswer time = Query(miniport_, OID_ZX_AP_TIME, 16);
  ASSERT_EQ(time.status, kOk);
  ASSERT_EQ(time.bytesDone, 8u);
  LARGE_INTEGER now;
  // Read after the query, so the answered time can be no later than this one.
  NdisGetCurrentSystemTime(&now);
  LONGLONG answered;
  std::memcpy(&answered, time.bytes.data(), 8);
  EXPECT_GT(answered, 0);
  EXPECT_LE(answered, now.QuadPart);

  ASSERT_EQ(Set(miniport_, OID_ZX_AP_MODE, Ulong(0)).status, kOk);
  EXPECT_EQ(a->ActingAsAp, 0);
  EXPECT_EQ(Query(miniport_, OID_ZX_AP_MODE, 1).bytes, Buffer{0});
  EXPECT_EQ(Query(miniport_, OID_ZX_AP_STATION_TABLE, 6408).status, NDIS_STATUS_NOT_SUPPORTED);
}

TEST_F(OidVendorModesTest, ThePriorityWindowHoldsOffTheSystemsSecuritySetsFor20Seconds) {
  AdapterContext* a = Adapter();
  // NDIS authentication modes: 0 open, 1 shared key.
  const ULONG before = Ask(OID_802_11_AUTHENTICATION_MODE);
  const ULONG other = before == 0 ? 1 : 0;
  ASSERT_EQ(Set(miniport_, OID_ZX_TIMED_FLAG_ON, {}).status, kOk);
  // Inside the window the set reports success, so a caller cannot tell from the status that it was
  // dropped; only the query shows it.
  EXPECT_EQ(Set(miniport_, OID_802_11_AUTHENTICATION_MODE, Ulong(other)).status, kOk);
  EXPECT_EQ(Ask(OID_802_11_AUTHENTICATION_MODE), before) << "accepted and ignored";
  // Stops just short of the end and then steps over it: 19.9 s and 0.2 s make 20.1 s, which
  // brackets the 20 seconds from both sides.
  kernel::Clock::Get().SleepFor(19900 * kernel::Clock::kMillisecond);
  EXPECT_EQ(a->VendorPriorityFlag, 1);
  kernel::Clock::Get().SleepFor(200 * kernel::Clock::kMillisecond);
  // The sleep may return before the work due at its end has run, so the flag is read only when the
  // dispatcher has nothing left to do.
  kernel::Clock::Get().WaitDispatcherIdle();
  EXPECT_EQ(a->VendorPriorityFlag, 0) << "the window closes by itself";
  EXPECT_EQ(Set(miniport_, OID_802_11_AUTHENTICATION_MODE, Ulong(other)).status, kOk);
  EXPECT_EQ(Ask(OID_802_11_AUTHENTICATION_MODE), other);
  // Closed at once by its own OID.
  ASSERT_EQ(Set(miniport_, OID_ZX_TIMED_FLAG_ON, {}).status, kOk);
  ASSERT_EQ(Set(miniport_, OID_ZX_TIMED_FLAG_OFF, {}).status, kOk);
  // The other mode is in force by now, so going back to the first one is again a change that a
  // still open window would have swallowed.
  EXPECT_EQ(Set(miniport_, OID_802_11_AUTHENTICATION_MODE, Ulong(before)).status, kOk);
  EXPECT_EQ(Ask(OID_802_11_AUTHENTICATION_MODE), before);
}

// The rows are steps of one sequence and must keep their order, since an answer of four 0xFF bytes
// also replaces the stored address.
TEST_F(OidVendorModesTest, TheAccessPointsAddressIsKnownOnlyWhileAssociated) {
  AdapterContext* a = Adapter();
  struct Case {
    const char* why;
    UCHAR known, linkUp;
    Buffer answer;
  };
  const Case cases[] = {
      {"known and associated", 1, 1, {192, 168, 7, 1}},
      {"not known", 0, 1, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"known, not associated", 1, 0, {0xFF, 0xFF, 0xFF, 0xFF}},
      // The address was overwritten by the answer before.
      {"known again, associated", 1, 1, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  const UCHAR address[4] = {192, 168, 7, 1};
  // Stored once and not in the loop. The last row depends on that: known and associated again, it
  // finds the overwritten bytes and not 192.168.7.1.
  std::memcpy(a->ApIpAddress, address, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    a->ApIpKnown = c.known;
    a->LinkUp = c.linkUp;
    EXPECT_EQ(Query(miniport_, OID_ZX_AP_IP_ADDRESS, 4).bytes, c.answer);
  }
  // The link was only a flag set by the rows, so it is lowered before the fixture takes the card
  // down.
  a->LinkUp = 0;
}

}  // namespace
}  // namespace miniport_testing
