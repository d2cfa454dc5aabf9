// The driver settings' requests against the test double of the SDK on an
// opened library: for each setter the OID, the bytes and the length sent
// and the registry twin written; for each getter the answer it reads, the
// refused query (zeros) and the arguments it refuses. The expected bytes
// are the driver's OID formats and the parameters' texts as the driver
// reads them.
#include <gtest/gtest.h>

#include <functional>

#include "adapterlib/client/client_api_seams.h"
#include "adapterlib/settings/driver_settings.h"
#include "adapterlib/tests/opened_library_fixture.h"
#include "adapterlib/settings/volatile_settings.h"
#include "driver/miniport/oid/vendor_scan_oids.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/oid/vendor_oids.h"

namespace tamsolib {
namespace {

using SettingRequestsTest = OpenedLibraryFixture;

// Fills up with zeros to the given length: Padded({1}, 100) is a 1 followed by 99 zeros. A longer
// value would be cut, so the expected bytes must not exceed the length.
Bytes Padded(Bytes b, size_t length) {
  b.resize(length, 0);
  return b;
}

// Each case makes one setter call and checks both of its effects: the single set request recorded
// by the fake SDK, and the text left in the registry parameter where the setter has one. The two
// can differ on purpose: network type 5 is sent as 2 but stored as "5", and preamble 0 is sent as
// 0 but stored as "1".
TEST_F(SettingRequestsTest, EachSetterWritesItsParameterAndSendsItsValue) {
  struct Case {
    const char* why;
    std::function<void()> call;
    uint32_t oid;
    // Numbers stand with the low byte first: 2432 is 0x0980 and is written {0x80, 0x09}.
    Bytes value;     // the first bytes; zeros follow up to the length
    uint32_t length;
    int parameter;   // -1: none
    const char* text;
  };
  // The lambdas of the BSSID and magic packet cases capture this array by reference, so it has to
  // outlive the table.
  const uint8_t bssid[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  // The wireless modes are translated, not passed on: 1, 2 and 3 are sent as 2, 4 and 1, and 7 as
  // 8. Thresholds and the beacon interval are brought into their range before they are sent and
  // stored. Several setters look at the low byte only, so 0x100 switches the radio on while 2
  // switches it off. The scan bands add up as bits: b is 1 and a is 4, and the low byte of 0x301
  // is not zero, which gives 5.
  const Case cases[] = {
      {"802.11b", [] { ZX_SetWirelessMode(1); }, OID_ZX_WIRELESS_MODE, {2}, 100, kParamWirelessMode, "2"},
      {"802.11b/g", [] { ZX_SetWirelessMode(2); }, OID_ZX_WIRELESS_MODE, {4}, 100, kParamWirelessMode, "4"},
      {"5 GHz", [] { ZX_SetWirelessMode(3); }, OID_ZX_WIRELESS_MODE, {1}, 100, kParamWirelessMode, "1"},
      {"7 is automatic", [] { ZX_SetWirelessMode(7); }, OID_ZX_WIRELESS_MODE, {8}, 100, kParamWirelessMode, "8"},
      {"ad hoc b/g", [] { ZX_SetAdhocDefaultWirelessMode(2); }, OID_ZX_ADHOC_WIRELESS_MODE, {4}, 100,
       kParamAdhocWirelessMode, "4"},
      {"ad hoc", [] { ZX_SetNetworkType(0); }, OID_802_11_INFRASTRUCTURE_MODE, {0}, 100, kParamNetworkType, "0"},
      {"infrastructure", [] { ZX_SetNetworkType(1); }, OID_802_11_INFRASTRUCTURE_MODE, {1}, 100, kParamNetworkType,
       "1"},
      {"type 5: automatic, the argument kept", [] { ZX_SetNetworkType(5); }, OID_802_11_INFRASTRUCTURE_MODE, {2}, 100,
       kParamNetworkType, "5"},
      {"fragmentation 100 raised to 256", [] { ZX_SetFragmentationThreshold(100); },
       OID_802_11_FRAGMENTATION_THRESHOLD, {0x00, 0x01}, 100, kParamFragThresh, "256"},
      {"fragmentation 3000 cut to 2432", [] { ZX_SetFragmentationThreshold(3000); },
       OID_802_11_FRAGMENTATION_THRESHOLD, {0x80, 0x09}, 100, kParamFragThresh, "2432"},
      {"fragmentation 1500 as given", [] { ZX_SetFragmentationThreshold(1500); }, OID_802_11_FRAGMENTATION_THRESHOLD,
       {0xDC, 0x05}, 100, kParamFragThresh, "1500"},
      {"RTS 5000 cut to 2432", [] { ZX_SetRTSThreshold(5000); }, OID_802_11_RTS_THRESHOLD, {0x80, 0x09}, 100,
       kParamRTSThresh, "2432"},
      {"RTS -5 raised to 0", [] { ZX_SetRTSThreshold(-5); }, OID_802_11_RTS_THRESHOLD, {0}, 100, kParamRTSThresh, "0"},
      {"beacon 10 raised to 20", [] { ZX_SetBeaconInterval(10); }, OID_ZX_BEACON_INTERVAL, {20}, 100,
       kParamAH_BcnIntv, "20"},
      {"beacon 2000 cut to 1000", [] { ZX_SetBeaconInterval(2000); }, OID_ZX_BEACON_INTERVAL, {0xE8, 0x03}, 100,
       kParamAH_BcnIntv, "1000"},
      {"power save off", [] { ZX_SetPowerSaveMode(0); }, OID_802_11_POWER_MODE, {0}, 100, kParamPowerSaveMode, "0"},
      {"power save maximum", [] { ZX_SetPowerSaveMode(1); }, OID_802_11_POWER_MODE, {1}, 100, kParamPowerSaveMode,
       "1"},
      {"power save 7: fast", [] { ZX_SetPowerSaveMode(7); }, OID_802_11_POWER_MODE, {2}, 100, kParamPowerSaveMode,
       "7"},
      {"preamble 0: parameter 1", [] { ZX_SetPreambleMode(0); }, OID_ZX_SET_PREAMBLE, {0}, 100, kParamPreambleMode,
       "1"},
      {"channel 11", [] { ZX_SetChannel(11); }, OID_ZX_CHANNEL, {11}, 100, kParamChannel, "11"},
      {"radio off by 2", [] { ZX_SetRadioOff(2); }, OID_ZX_RADIO_OFF, {1}, 100, kParamRFOff, "1"},
      {"radio 0x100: the low byte is 0", [] { ZX_SetRadioOff(0x100); }, OID_ZX_RADIO_OFF, {0}, 100, kParamRFOff, "0"},
      {"dedicated probe 0x201", [] { ZX_SetDedicateProbe(0x201); }, OID_ZX_DEDICATE_PROBE, {1}, 100,
       kParamDedicateProbe, "1"},
      {"BSSID", [&] { ZX_SetBSSID(bssid); }, OID_802_11_BSSID, Bytes(bssid, bssid + 6), 100, kParamBssid,
       "001A2B3C4D5E"},
      {"channel plan", [] { ZX_SetChannelPlan(3); }, OID_ZX_SET_CHANNEL_PLAN, {3}, 100, kParamChannelPlan, "3"},
      {"country 840", [] { ZX_SetChannelPlanByCountry(840); }, OID_ZX_COUNTRY, {0x48, 0x03}, 100,
       kParamChnlPlanCountry, "840"},
      {"DTIM", [] { ZX_SetDTIMPeriod(3); }, OID_ZX_DTIM_PERIOD, {3}, 100, kParamDtimPeriod, "3"},
      {"forced rate: the low byte 0x6C", [] { ZX_ForceTxDataRate(0x16C); }, OID_ZX_FORCE_TX_RATE, {108}, 100,
       kParamForcedDataRate, "108"},
      {"scan bands b and a", [] { EXPECT_EQ(ZX_EnableWirelessMode(1, 0, 0x301), 1); }, OID_ZX_SCAN_MODE_MASK, {5}, 100,
       kParamWirelessMode4ScanList, "5"},
      {"transmit power", [] { ZX_SetTxPower(3, 20); }, OID_ZX_TX_POWER, {3, 20}, 100, -1, nullptr},
      {"turbo: one byte", [] { ZX_SetTurboMode(0x102); }, OID_ZX_TURBO_MODE, {2}, 1, -1, nullptr},
      {"automatic channel: one byte", [] { ZX_SetAUTOChannel(1); }, OID_ZX_AUTO_CHANNEL, {1}, 1, -1, nullptr},
      {"hidden SSID 7", [] { ZX_SetIsHidden_SSID(7); }, OID_ZX_HIDDEN_SSID, {1}, 1, -1, nullptr},
      {"hidden SSID 0x100", [] { ZX_SetIsHidden_SSID(0x100); }, OID_ZX_HIDDEN_SSID, {0}, 1, -1, nullptr},
      {"no automatic rescan", [] { ZX_NoAutoRescan(5); }, OID_ZX_NO_AUTO_RESCAN, {1}, 100, -1, nullptr},
      {"rescan: nothing in it", [] { EXPECT_EQ(ZX_Rescan(), 100u); }, OID_ZX_RESCAN, {}, 100, -1, nullptr},
      {"magic packet", [&] { ZX_SendMagicPacket(bssid); }, OID_ZX_MAGIC_PACKET, Bytes(bssid, bssid + 6), 100, -1,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Clears the record, so that the count and requests[0] below belong to this case alone.
    Forget();
    c.call();
    // Ends the test on failure, since requests[0] would otherwise be read from an empty list.
    ASSERT_EQ(Requests(), 1u);
    const acNdisRequest& r = fake_sdk::record.requests[0];
    // Type 1 is a set request.
    EXPECT_EQ(r.type, 1u);
    EXPECT_EQ(r.oid, c.oid);
    EXPECT_EQ(r.length, c.length);
    // Compares the whole buffer, so stray bytes behind the value fail the case as well.
    EXPECT_EQ(fake_sdk::record.setBuffers[0], Padded(c.value, c.length));
    // Cases with -1 have a null text, which must not reach the comparison with a string.
    if (c.parameter >= 0) {
      EXPECT_EQ(Parameter(c.parameter), c.text);
    }
  }
}

// A list is sent as a count of four bytes followed by its entries: six bytes each for the locked
// stations, eight for the data rates. The length follows the count instead of being the common
// 100, so two addresses make 4 + 2 * 6 = 16 bytes.
TEST_F(SettingRequestsTest, StationListsAreAsLongAsTheirEntries) {
  const uint8_t addresses[12] = {0x02, 1, 2, 3, 4, 5, 0x02, 6, 7, 8, 9, 10};
  ZX_SetLOCKED_STA_ADDRESS(addresses, 0x102);  // the count's low byte: 2
  Bytes locked = {2, 0, 0, 0};
  locked.insert(locked.end(), addresses, addresses + 12);
  // Compares the full list of sets for this OID, so a second request or a padded buffer would fail
  // too.
  EXPECT_EQ(SetsOf(OID_ZX_LOCKED_STA_ADDRESS), std::vector<Bytes>{locked});

  // An address followed by two bytes for the rate, here 0x6C; with the count in front the request
  // is 12 bytes long.
  const uint8_t entry[8] = {0x02, 1, 2, 3, 4, 5, 0x6C, 0};
  ZX_SetDATA_RATE_STA(entry, 1);
  Bytes rates = {1, 0, 0, 0};
  rates.insert(rates.end(), entry, entry + 8);
  EXPECT_EQ(SetsOf(OID_ZX_STA_DATA_RATE), std::vector<Bytes>{rates});

  // 255 entries do not fit the 100 bytes of the other settings: the whole
  // list is sent, the bytes behind the count's room included.
  std::vector<uint8_t> many(255 * 6);
  // 13 is odd, so the pattern repeats only after 256 bytes, and a shifted or cut copy of the 1530
  // bytes shows in the comparison.
  for (size_t i = 0; i < many.size(); ++i) many[i] = uint8_t(i * 13);
  Forget();
  ZX_SetLOCKED_STA_ADDRESS(many.data(), 255);
  ASSERT_EQ(Requests(), 1u);
  EXPECT_EQ(fake_sdk::record.requests[0].length, 4u + 6 * 255);
  // Skips the four bytes of the count and compares the entries alone.
  EXPECT_EQ(Bytes(fake_sdk::record.setBuffers[0].begin() + 4, fake_sdk::record.setBuffers[0].end()), many);

  // The getter asks with the length of the count given and copies that many.
  Bytes reply = {2, 0, 0, 0};
  reply.insert(reply.end(), addresses, addresses + 12);
  fake_sdk::script.answers[OID_ZX_LOCKED_STA_ADDRESS] = {reply};
  uint8_t out[12] = {};
  Forget();
  EXPECT_EQ(ZX_GetLOCKED_STA_ADDRESS(out, 2), 2);
  EXPECT_EQ(Bytes(out, out + 12), Bytes(addresses, addresses + 12));
  ASSERT_EQ(Requests(), 1u);
  // 4 bytes of count and 2 * 6 bytes of addresses.
  EXPECT_EQ(fake_sdk::record.requests[0].length, 16u);

  // No entries given for a count: nothing sent.
  Forget();
  // The count of 3 must not lead to a read through the null pointer.
  ZX_SetDATA_RATE_STA(nullptr, 3);
  EXPECT_EQ(Requests(), 0u);
}

TEST_F(SettingRequestsTest, NoScanBandsChangesNothing) {
  // Read instead of assumed, so the test holds whatever value the fixture has left in the
  // parameter.
  const std::string before = Parameter(kParamWirelessMode4ScanList);
  // The low byte of 0x100 is 0, so none of the three bands is chosen. The result 0 tells the
  // caller that nothing was sent or stored.
  EXPECT_EQ(ZX_EnableWirelessMode(0, 0x100, 0), 0);
  EXPECT_EQ(Requests(), 0u);
  EXPECT_EQ(Parameter(kParamWirelessMode4ScanList), before);
}

// Each case scripts the driver's answers by OID, calls one getter and checks the number it makes
// of them. An OID without an answer is refused, and the getter then works on zeros: the wireless
// mode becomes 0 and the BSS mode 4.
TEST_F(SettingRequestsTest, EachOidGetterReadsItsAnswerAndZerosWhenRefused) {
  struct Case {
    const char* why;
    std::map<uint32_t, Bytes> answers;  // none: the driver refuses
    std::function<int()> call;
    int expected;
  };
  // Wireless mode 8 is automatic and leads to a second query, whose second byte holds the
  // supported bands as bits: 0x07 gives 0, 0x04 gives 3, 0x02 gives 2 and 0x01 gives 1. The 0xAA
  // in front must be ignored. A power index counts from 1, so index 3 reads the third byte, and
  // 0xF6 as a signed byte is -10. For index 100 only 99 bytes are answered, and the byte not
  // answered reads as 0.
  const Case cases[] = {
      {"mode 1 is 5 GHz", {{OID_ZX_WIRELESS_MODE, {1}}}, ZX_GetWirelessMode, 3},
      {"mode 2 is 802.11b", {{OID_ZX_WIRELESS_MODE, {2}}}, ZX_GetWirelessMode, 1},
      {"mode 4 is b/g", {{OID_ZX_WIRELESS_MODE, {4}}}, ZX_GetWirelessMode, 2},
      {"automatic, b, g and a supported", {{OID_ZX_WIRELESS_MODE, {8}}, {OID_ZX_SUPPORTED_MODES, {0xAA, 0x07}}},
       ZX_GetWirelessMode, 0},
      {"automatic, a alone", {{OID_ZX_WIRELESS_MODE, {8}}, {OID_ZX_SUPPORTED_MODES, {0xAA, 0x04}}},
       ZX_GetWirelessMode, 3},
      {"automatic, g", {{OID_ZX_WIRELESS_MODE, {8}}, {OID_ZX_SUPPORTED_MODES, {0xAA, 0x02}}}, ZX_GetWirelessMode, 2},
      {"automatic, b", {{OID_ZX_WIRELESS_MODE, {8}}, {OID_ZX_SUPPORTED_MODES, {0xAA, 0x01}}}, ZX_GetWirelessMode, 1},
      {"refused", {}, ZX_GetWirelessMode, 0},
      {"BSS mode 1", {{OID_ZX_BSS_WIRELESS_MODE, {1}}}, ZX_GetBssWirelessMode, 3},
      {"BSS mode 2", {{OID_ZX_BSS_WIRELESS_MODE, {2}}}, ZX_GetBssWirelessMode, 1},
      {"BSS mode 4", {{OID_ZX_BSS_WIRELESS_MODE, {4}}}, ZX_GetBssWirelessMode, 2},
      {"BSS mode 8", {{OID_ZX_BSS_WIRELESS_MODE, {8}}}, ZX_GetBssWirelessMode, 0},
      {"BSS mode 16", {{OID_ZX_BSS_WIRELESS_MODE, {16}}}, ZX_GetBssWirelessMode, 4},
      {"BSS mode refused", {}, ZX_GetBssWirelessMode, 4},
      {"supported modes: the second byte", {{OID_ZX_SUPPORTED_MODES, {0xAA, 0x03, 0x55}}},
       ZX_GetSupportedWirelessMode, 3},
      {"network type", {{OID_802_11_INFRASTRUCTURE_MODE, {1}}}, ZX_GetNetworkType, 1},
      {"fragmentation", {{OID_802_11_FRAGMENTATION_THRESHOLD, {0x00, 0x09}}}, ZX_GetFragmentationThreshold, 2304},
      {"RTS", {{OID_802_11_RTS_THRESHOLD, {0x80, 0x09}}}, ZX_GetRTSThreshold, 2432},
      {"beacon interval", {{OID_ZX_BEACON_INTERVAL, {100}}}, ZX_GetBeaconInterval, 100},
      {"DTIM", {{OID_ZX_DTIM_PERIOD, {3}}}, ZX_GetDTIMPeriod, 3},
      {"channel in use", {{OID_ZX_CURRENT_CHANNEL, {6}}, {OID_ZX_CHANNEL, {11}}}, ZX_GetChannel, 6},
      {"preamble", {{OID_ZX_GET_PREAMBLE, {1}}}, ZX_GetPreambleMode, 1},
      {"power mode", {{OID_802_11_POWER_MODE, {2}}}, ZX_GetStatusPowerMode, 2},
      {"dedicated probe in the second byte", {{OID_ZX_DEDICATE_PROBE, {0, 1}}}, ZX_GetIsDedicateProbe, 1},
      {"dedicated probe refused", {}, ZX_GetIsDedicateProbe, 0},
      {"hidden SSID 1", {{OID_ZX_HIDDEN_SSID, {1}}}, ZX_GetIsHidden_SSID, 1},
      {"hidden SSID 2 is not 1", {{OID_ZX_HIDDEN_SSID, {2}}}, ZX_GetIsHidden_SSID, 0},
      {"turbo: the first byte", {{OID_ZX_TURBO_MODE, {3, 1}}}, ZX_GetTurboMode, 3},
      {"automatic channel: the first byte", {{OID_ZX_AUTO_CHANNEL, {1, 1}}}, ZX_GetAUTOChannel, 1},
      {"radio off", {{OID_ZX_RADIO_OFF, {0, 0, 1}}}, ZX_GetIsRadioOff, 1},
      {"power of index 3, sign-extended", {{OID_ZX_TX_POWER, {10, 20, 0xF6}}}, [] { return ZX_GetTxPower(3); }, -10},
      {"power of index 1", {{OID_ZX_TX_POWER, {10, 20, 0xF6}}}, [] { return ZX_GetTxPower(1); }, 10},
      {"power of index 100", {{OID_ZX_TX_POWER, Padded({}, 99)}}, [] { return ZX_GetTxPower(100); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Without this a "refused" case would still find the answer of an earlier case.
    fake_sdk::script.answers.clear();
    for (const auto& [oid, answer] : c.answers) fake_sdk::script.answers[oid] = {answer};
    // The record is not cleared between the cases, so the length check after the loop also covers
    // the second query of the automatic mode.
    EXPECT_EQ(c.call(), c.expected);
  }
  // Every getter asks with the common 100 bytes.
  for (const acNdisRequest& r : fake_sdk::record.requests) EXPECT_EQ(r.length, 100u) << std::hex << r.oid;

  // An index outside 1..100 has no level, and nothing is asked.
  fake_sdk::script.answers[OID_ZX_TX_POWER] = {{10, 20, 30}};
  // Removes the table's requests from the count. Both calls below return 0, which a real level
  // could be too, so it is the count that shows the index was refused before any query.
  Forget();
  EXPECT_EQ(ZX_GetTxPower(0), 0);
  EXPECT_EQ(ZX_GetTxPower(101), 0);
  EXPECT_EQ(Requests(), 0u);
}

TEST_F(SettingRequestsTest, TheSsidGetterCopiesEightyBytesFromTheSsidOn) {
  // The answer carries the SSID's length in front of its text. The getter must skip it, since the
  // copy is expected to begin with the "t".
  Bytes answer = Word(4);
  for (char c : std::string("test")) answer.push_back(uint8_t(c));
  fake_sdk::script.answers[OID_802_11_SSID] = {answer};
  uint8_t out[81];
  // The preset tells zeros written by the getter from bytes it left alone, and the 81st byte
  // guards the end of the copy.
  std::memset(out, 0xEE, sizeof out);
  // The result is the length of the query, not that of the SSID.
  EXPECT_EQ(ZX_GetSSID(out), 100u);
  EXPECT_EQ(Bytes(out, out + 80), Padded({'t', 'e', 's', 't'}, 80));
  EXPECT_EQ(out[80], 0xEE) << "no byte beyond the 80";
  // Without a session: the length result 0 and zeros.
  ASSERT_EQ(CloseAPI(&handle_), kCloseApiDone);
  // The 1 forces the session closed. The buffer still holds "test" from the first call, so the
  // zeros checked below must have been written by the getter although no query was possible.
  CloseDriverSession(1);
  EXPECT_EQ(ZX_GetSSID(out), 0u);
  EXPECT_EQ(Bytes(out, out + 80), Bytes(80, 0));
}

TEST_F(SettingRequestsTest, ParameterGettersReadTheRegistryWithTheirDefaults) {
  struct Case {
    const char* why;
    int parameter;
    const char* stored;  // null: no value
    std::function<int()> call;
    int expected;
  };
  // For each parameter the case without a value has to come first: nothing removes a stored value
  // between the cases, so in the other order the default (10 or 1200) would not be seen.
  const Case cases[] = {
      {"no country", kParamChnlPlanCountry, nullptr, ZX_GetChannelPlanByCountry, 10},
      {"country 840", kParamChnlPlanCountry, "840", ZX_GetChannelPlanByCountry, 840},
      {"no live time", kParamLiveTime, nullptr, ZX_GetLiveTime, 1200},
      {"live time 300", kParamLiveTime, "300", ZX_GetLiveTime, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.stored) g_DriverParameters[c.parameter].Write(c.stored);
    EXPECT_EQ(c.call(), c.expected);
  }
}

// The digits are aligned to the end of the six bytes, and an odd count leaves the first digit
// alone in its byte: "ABC" becomes 0A BC behind four zeros. Twelve digits are the most that fit.
// An empty text, a character that is no digit or a thirteenth digit gives the result 0 and six
// zero bytes, not a partial address.
TEST_F(SettingRequestsTest, TheBssidParameterIsTakenOnlyAsHexadecimalDigitsThatFit) {
  struct Case {
    const char* stored;
    int result;
    Bytes bssid;
  };
  const Case cases[] = {
      {"001A2B3C4D5E", 1, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
      {"001a2b3c4d5e", 1, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
      {"1A2B", 1, {0, 0, 0, 0, 0x1A, 0x2B}},  // aligned to the end
      {"ABC", 1, {0, 0, 0, 0, 0x0A, 0xBC}},
      {"", 0, Bytes(6, 0)},
      {"00:1A:2B", 0, Bytes(6, 0)},
      {"001A2B3C4D5E6", 0, Bytes(6, 0)},  // thirteen digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    g_DriverParameters[kParamBssid].Write(c.stored);
    uint8_t out[6];
    // Preset to a value no case expects, so that the zeros of a refused text are known to be
    // written by the getter.
    std::memset(out, 0x77, sizeof out);
    EXPECT_EQ(ZX_GetBSSID(out), c.result);
    EXPECT_EQ(Bytes(out, out + 6), c.bssid);
  }
  // What the setter writes the getter reads.
  const uint8_t bssid[6] = {0xF0, 0x0D, 0xBE, 0xEF, 0x00, 0x01};
  // The address ends in 00 01 to show that each byte is stored as two digits. With leading zeros
  // dropped, the text would be shorter and the getter would align it wrongly.
  ZX_SetBSSID(bssid);
  uint8_t out[6] = {};
  EXPECT_EQ(ZX_GetBSSID(out), 1);
  EXPECT_EQ(Bytes(out, out + 6), Bytes(bssid, bssid + 6));
}

TEST_F(SettingRequestsTest, TheIconSwitchLivesUnderTheMachinesZpxWakeKey) {
  // The key is created before the setter is called, so the test says nothing about a machine that
  // does not have it.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\ZpxWake"));
  ZX_SetShowIcon(1);
  EXPECT_EQ(ZX_GetShowIcon(), 1);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\ZpxWake", 0, KEY_READ, &key), ERROR_SUCCESS);
  char text[8] = {};
  // Holds the buffer's room on the way in and the number of bytes stored on the way out.
  DWORD size = sizeof text;
  EXPECT_EQ(RegQueryValueExA(key, "ShowIcon", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  // Built from the size returned, so it also shows that one byte is stored, without a terminating
  // zero.
  EXPECT_EQ(std::string(text, size), "1");
  // The low byte of 0x100 is 0, so this switches the icon off.
  ZX_SetShowIcon(0x100);
  EXPECT_EQ(ZX_GetShowIcon(), 0);
  EXPECT_EQ(Requests(), 0u) << "the icon switch has no OID";
}

}  // namespace
}  // namespace tamsolib
