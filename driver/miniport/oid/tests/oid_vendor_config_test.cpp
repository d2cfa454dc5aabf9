// The vendor configuration and state OIDs on a started card, as tables of
// requests: each set with its buffer, status, bytes read and the setting
// it changes (or leaves, for values refused and buffers too short), the
// channel set that tunes only within the band, and the state queries with
// their answers' bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/started_card_fixture.h"

namespace miniport_testing {
namespace {

using Buffer = std::vector<UCHAR>;
const NDIS_STATUS kOk = NDIS_STATUS_SUCCESS;
const NDIS_STATUS kLength = NDIS_STATUS_INVALID_LENGTH;

// Each test gets its own plugged and started card, and the rows of a table share it. A failed
// ASSERT in SetUp keeps the test body from running, so no test reads the context of a card that
// did not start.
class OidVendorConfigTest : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    PlugCard();
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
  }
};

// Each row writes its start value straight into the adapter context, sends one set and reads the
// field back through the row's own accessor. A set that must change nothing is written with equal
// before and after values.
TEST_F(OidVendorConfigTest, SetsStoreTheirValueAndRefuseABufferShorterThanIt) {
  struct Case {
    const char* what;
    NDIS_OID oid;
    Buffer content;
    NDIS_STATUS status;
    ULONG bytesNeeded;
    // Widens the field to ULONG, so that one comparison serves settings of one, two and four
    // bytes. It takes the adapter as an argument, so the table can be built without holding a
    // pointer to it.
    std::function<ULONG(AdapterContext*)> setting;
    // The start value has to fit the field, because the switch below narrows it with a cast. Where
    // no change is expected it is not 0 but, for example, key 1, so a setting reset to 0 would be
    // noticed as well.
    ULONG before, after;
  };
  // The stored number is one above the one on the wire in both tables: a set of 1 leaves 2 here,
  // and a stored 3 is answered as 2 by the query.
  auto preamble = [](AdapterContext* a) { return ULONG(a->PreambleMode); };
  auto interval = [](AdapterContext* a) { return ULONG(a->AH_BcnIntv); };
  auto dtim = [](AdapterContext* a) { return ULONG(a->DtimPeriod); };
  auto turbo = [](AdapterContext* a) { return ULONG(a->TurboMode); };
  auto adaptive = [](AdapterContext* a) { return ULONG(a->bRateAdaptive); };
  auto heavy = [](AdapterContext* a) { return a->RSSIRoamingHeavyTrafficThreshold; };
  auto weak = [](AdapterContext* a) { return a->RSSIRoamingWeakSignalThreshold; };
  auto cipher = [](AdapterContext* a) { return a->EncAlgorithm; };
  // Packs two fields into one number, the algorithm above bit 8 and the 104-bit flag in bit 0. The
  // shift binds tighter than the or, so the table's 3 << 8 | 1 is 0x301, algorithm 3 with the flag
  // set, and 2 << 8 is 0x200, algorithm 2 without it.
  auto keyLength = [](AdapterContext* a) { return ULONG(a->DataEncAlg) << 8 | a->Key104Bit; };
  auto keyId = [](AdapterContext* a) { return ULONG(a->DefaultKeyId); };
  auto country = [](AdapterContext* a) { return ULONG(a->ChnlPlanCountry); };
  // Buffers hold little-endian values: 0x2C, 0x01 is 0x012C, which is 300. The 0x100 for rate
  // adaptation has a zero low byte, so looking at that byte alone would wrongly switch it off. A
  // key length of 64 and a default key of 4 still answer success; only the unchanged field shows
  // that they were ignored.
  const Case cases[] = {
      {"preamble 1 is mode 2", OID_ZX_SET_PREAMBLE, {1}, kOk, 0, preamble, 3, 2},
      {"preamble without a byte", OID_ZX_SET_PREAMBLE, {}, kLength, 1, preamble, 3, 3},
      {"beacon interval 300", OID_ZX_BEACON_INTERVAL, {0x2C, 0x01}, kOk, 0, interval, 100, 300},
      {"beacon interval of one byte", OID_ZX_BEACON_INTERVAL, {0x2C}, kLength, 2, interval, 100, 100},
      {"DTIM period 3", OID_ZX_DTIM_PERIOD, UlongBytes(3), kOk, 0, dtim, 1, 3},
      {"DTIM period of three bytes", OID_ZX_DTIM_PERIOD, {3, 0, 0}, kLength, 4, dtim, 1, 1},
      {"turbo on", OID_ZX_TURBO_MODE, {1}, kOk, 0, turbo, 0, 1},
      {"rate adaptation by any non-zero", OID_ZX_RATE_ADAPTIVE, UlongBytes(0x100), kOk, 0, adaptive, 0, 1},
      {"rate adaptation off", OID_ZX_RATE_ADAPTIVE, UlongBytes(0), kOk, 0, adaptive, 1, 0},
      {"heavy-traffic roaming threshold", OID_ZX_ROAM_TRAFFIC_RSSI, UlongBytes(77), kOk, 0, heavy, 0, 77},
      {"weak-signal roaming threshold", OID_ZX_ROAM_WEAK_RSSI, UlongBytes(88), kOk, 0, weak, 0, 88},
      {"cipher AES", OID_ZX_ENCRYPTION_ALGORITHM, UlongBytes(4), kOk, 0, cipher, 0, 4},
      {"104-bit keys", OID_ZX_WEP_KEY_LENGTH, UlongBytes(104), kOk, 0, keyLength, 2 << 8, 3 << 8 | 1},
      {"40-bit keys", OID_ZX_WEP_KEY_LENGTH, UlongBytes(40), kOk, 0, keyLength, 3 << 8 | 1, 2 << 8},
      {"64 bits is no key length", OID_ZX_WEP_KEY_LENGTH, UlongBytes(64), kOk, 0, keyLength, 3 << 8 | 1,
       3 << 8 | 1},
      {"default key 2", OID_ZX_DEFAULT_KEY_ID, {2, 0}, kOk, 0, keyId, 0, 2},
      {"default key 4 changes nothing", OID_ZX_DEFAULT_KEY_ID, {4, 0}, kOk, 0, keyId, 1, 1},
      {"country 5", OID_ZX_COUNTRY, {5}, kOk, 0, country, 0, 5},
  };
  for (const Case& c : cases) {
    // The rows run on one adapter without a restart, so each must set its own start value and not
    // rely on what the row before left.
    AdapterContext* a = Adapter();
    // The setting as the case starts from.
    switch (c.oid) {
      // An OID added to the table needs a case here too. Without one its before value goes unused
      // and the row starts from whatever the context holds.
      case OID_ZX_SET_PREAMBLE: a->PreambleMode = UCHAR(c.before); break;
      case OID_ZX_BEACON_INTERVAL: a->AH_BcnIntv = USHORT(c.before); break;
      case OID_ZX_DTIM_PERIOD: a->DtimPeriod = c.before; break;
      case OID_ZX_TURBO_MODE: a->TurboMode = UCHAR(c.before); break;
      case OID_ZX_RATE_ADAPTIVE: a->bRateAdaptive = UCHAR(c.before); break;
      case OID_ZX_ROAM_TRAFFIC_RSSI: a->RSSIRoamingHeavyTrafficThreshold = c.before; break;
      case OID_ZX_ROAM_WEAK_RSSI: a->RSSIRoamingWeakSignalThreshold = c.before; break;
      case OID_ZX_ENCRYPTION_ALGORITHM: a->EncAlgorithm = c.before; break;
      // The reverse of the keyLength accessor: 0x301 becomes algorithm 3 and flag 1. The comma
      // keeps both assignments in the one statement before the break.
      case OID_ZX_WEP_KEY_LENGTH: a->DataEncAlg = UCHAR(c.before >> 8), a->Key104Bit = UCHAR(c.before & 1); break;
      case OID_ZX_DEFAULT_KEY_ID: a->DefaultKeyId = USHORT(c.before); break;
      case OID_ZX_COUNTRY: a->ChnlPlanCountry = UCHAR(c.before); break;
    }
    const OidAnswer answer = Set(miniport_, c.oid, c.content);
    EXPECT_EQ(answer.status, c.status) << c.what;
    EXPECT_EQ(answer.bytesNeeded, c.bytesNeeded) << c.what;
    // An ignored value counts as read in full, since its status is success; a refused buffer
    // counts as 0 bytes read.
    EXPECT_EQ(answer.bytesDone, c.status == kOk ? c.content.size() : 0u) << c.what;
    EXPECT_EQ(c.setting(a), c.after) << c.what;
  }
}

// Channels 6 and 11 lie in the 2.4 GHz band and channel 40 in the 5 GHz band. The status is
// success either way, so the test tells a real change of home channel from the context fields.
TEST_F(OidVendorConfigTest, TheChannelTunesOnlyWithinTheHomeChannelsBandAndAChannelPlanEmptiesTheLists) {
  AdapterContext* a = Adapter();
  // Cleared by hand because the set takes another path while a survey runs, which is tried further
  // down.
  a->SurveyRunning = 0;
  a->HomeChannel = 6;
  EXPECT_EQ(Set(miniport_, OID_ZX_CHANNEL, {40}).status, kOk);
  EXPECT_EQ(a->Channel, 40);
  // Channel has taken 40, yet the home channel stays at 6 because 40 is in the other band.
  EXPECT_EQ(a->HomeChannel, 6);
  EXPECT_EQ(Set(miniport_, OID_ZX_CHANNEL, {11}).status, kOk);
  EXPECT_EQ(a->Channel, 11);
  EXPECT_EQ(a->HomeChannel, 11);
  EXPECT_EQ(Query(miniport_, OID_ZX_CURRENT_CHANNEL, 4).Ulong(), 11u);
  // During a survey the home channel it returns to takes the new one.
  a->SurveyRunning = 1;
  // Given a value other than the 1 sent next, so that the change can be seen. HomeChannel itself
  // must stay at 11 until the survey is over.
  a->Survey.SavedHomeChannel = 11;
  EXPECT_EQ(Set(miniport_, OID_ZX_CHANNEL, {1}).status, kOk);
  EXPECT_EQ(a->Survey.SavedHomeChannel, 1);
  EXPECT_EQ(a->HomeChannel, 11);
  a->SurveyRunning = 0;

  // Only the counts are raised, with no entries behind them; that is enough to see the channel
  // plan set both back to 0.
  a->AgedBssListCount = 3;
  a->ScanListCount = 4;
  EXPECT_EQ(Set(miniport_, OID_ZX_SET_CHANNEL_PLAN, {5}).status, kOk);
  EXPECT_EQ(a->ChannelPlan, 5);
  EXPECT_EQ(a->AgedBssListCount, 0);
  EXPECT_EQ(a->ScanListCount, 0);
  EXPECT_EQ(Query(miniport_, OID_ZX_GET_CHANNEL_PLAN, 4).Ulong(), 5u);
}

TEST_F(OidVendorConfigTest, StateQueriesAnswerTheirBytes) {
  struct Case {
    const char* what;
    NDIS_OID oid;
    // Writes just the fields its row is about. Everything else keeps what earlier rows left, which
    // is why the connection rows always write all three flags.
    std::function<void(AdapterContext*)> state;
    Buffer answer;
  };
  // The returned closure captures by copy, because the parameters are gone by the time the loop
  // calls it.
  auto link = [](UCHAR up, UCHAR ibss, UCHAR survey) {
    return [=](AdapterContext* a) { a->LinkUp = up, a->IbssLinkUp = ibss, a->SurveyRunning = survey; };
  };
  auto mode = [](UCHAR m) { return [=](AdapterContext* a) { a->WirelessMode = m; }; };
  // The connection rows fix an order of precedence: an association or an IBSS link is told even
  // during a survey, and only without both does a survey answer 0 and idleness 3. Rate bytes count
  // units of 500 kbit/s with the top bit as the basic-rate mark, so 0x82 is 1 Mbit/s and 0xEC,
  // 0x80 plus 108, is 54 Mbit/s. Coalescing shows in bit 0 of the capabilities: 0x2E against 0x2F.
  const Case cases[] = {
      {"associated", OID_ZX_CONNECTION_STATE, link(1, 0, 0), UlongBytes(1)},
      {"associated during a survey", OID_ZX_CONNECTION_STATE, link(1, 0, 1), UlongBytes(1)},
      {"in an IBSS", OID_ZX_CONNECTION_STATE, link(0, 1, 1), UlongBytes(2)},
      {"surveying", OID_ZX_CONNECTION_STATE, link(0, 0, 1), UlongBytes(0)},
      {"not connected", OID_ZX_CONNECTION_STATE, link(0, 0, 0), UlongBytes(3)},
      {"5 GHz rates", OID_ZX_MODE_RATES, mode(1), {0x8C, 0x92, 0x98, 0xA4, 0xB0, 0xC8, 0xE0, 0xEC}},
      {"802.11b rates", OID_ZX_MODE_RATES, mode(2), {0x82, 0x84, 0x8B, 0x96}},
      {"802.11b/g rates", OID_ZX_MODE_RATES, mode(4),
       {0x82, 0x84, 0x8B, 0x96, 0x8C, 0x92, 0x98, 0xA4, 0xB0, 0xC8, 0xE0, 0xEC}},
      {"automatic rates", OID_ZX_MODE_RATES, mode(8),
       {0x82, 0x84, 0x8B, 0x96, 0x8C, 0x92, 0x98, 0xA4, 0xB0, 0xC8, 0xE0, 0xEC}},
      {"rates of an unknown mode", OID_ZX_MODE_RATES, mode(3), UlongBytes(0)},
      {"wireless mode", OID_ZX_WIRELESS_MODE, mode(4), {4}},
      {"preamble", OID_ZX_GET_PREAMBLE, [](AdapterContext* a) { a->PreambleMode = 3; }, {2}},
      {"beacon interval", OID_ZX_BEACON_INTERVAL, [](AdapterContext* a) { a->AH_BcnIntv = 0x1234; }, {0x34, 0x12}},
      {"default key", OID_ZX_DEFAULT_KEY_ID, [](AdapterContext* a) { a->DefaultKeyId = 3; }, {3, 0}},
      {"capabilities without coalescing", OID_ZX_CAPABILITY_FLAGS, [](AdapterContext* a) { a->Coalesce = 0; },
       UlongBytes(0x2E)},
      {"capabilities with coalescing", OID_ZX_CAPABILITY_FLAGS, [](AdapterContext* a) { a->Coalesce = 1; },
       UlongBytes(0x2F)},
      {"access point mode", OID_ZX_AP_MODE, [](AdapterContext* a) { a->ActingAsAp = 1; }, {1}},
      {"station mode", OID_ZX_AP_MODE, [](AdapterContext* a) { a->ActingAsAp = 0; }, {0}},
      {"radio off", OID_ZX_RADIO_OFF, [](AdapterContext* a) { a->RFOff = 1; }, UlongBytes(1)},
      {"turbo", OID_ZX_TURBO_MODE, [](AdapterContext* a) { a->TurboMode = 1; }, {1}},
      {"key mismatch", OID_ZX_WEP_MISMATCH, [](AdapterContext* a) { a->WepKeyMismatch = 1; }, UlongBytes(1)},
  };
  for (const Case& c : cases) {
    c.state(Adapter());
    // The longest answer is 12 bytes, so 64 always leaves a tail in which stray writes would show.
    const OidAnswer a = Query(miniport_, c.oid, 64);
    ASSERT_EQ(a.status, kOk) << c.what;
    // Fatal, because the next line builds a range from bytesDone and the expected size bounds it.
    ASSERT_EQ(a.bytesDone, c.answer.size()) << c.what;
    EXPECT_EQ(Buffer(a.bytes.begin(), a.bytes.begin() + a.bytesDone), c.answer) << c.what;
    EXPECT_TRUE(a.Untouched(a.bytesDone)) << c.what;
    // One byte short of the answer: refused with the bytes needed.
    const OidAnswer shorter = Query(miniport_, c.oid, ULONG(c.answer.size() - 1));
    // For the answers of a single byte this was a query with a buffer of 0 bytes.
    EXPECT_EQ(shorter.status, NDIS_STATUS_BUFFER_TOO_SHORT) << c.what;
    EXPECT_EQ(shorter.bytesNeeded, c.answer.size()) << c.what;
  }
  // The rows raised these flags with no link, survey or access point behind them, so they are
  // lowered before the fixture takes the card down.
  Adapter()->LinkUp = Adapter()->IbssLinkUp = Adapter()->SurveyRunning = 0;
  Adapter()->ActingAsAp = 0;
  Adapter()->RFOff = 0;
}

}  // namespace
}  // namespace miniport_testing
