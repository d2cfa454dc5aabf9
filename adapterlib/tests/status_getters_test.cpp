// The status, statistics and version getters against the test double of
// the SDK on an opened library: each OID's answer as the getter reports
// it, the refused query, and the derived values (signal quality, channel
// list, AP address, the system's code); the expected values follow the
// driver's reply formats and the systems' published version numbers.
#include <gtest/gtest.h>

#include <functional>

#include "adapterlib/client/client_api_seams.h"
#include "adapterlib/status/statistics_getters.h"
#include "adapterlib/status/status_getters.h"
#include "adapterlib/tests/opened_library_fixture.h"
#include "adapterlib/adapter/windows_version.h"
#include "driver/miniport/oid/vendor_scan_oids.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/oid/vendor_diagnostics_oids.h"
#include "driver/miniport/oid/vendor_oids.h"

namespace tamsolib {
namespace {

using StatusGettersTest = OpenedLibraryFixture;

// An RSSI is negative, so its bits go unchanged into an unsigned word: -60 is sent as 0xFFFFFFC4,
// and the getter has to read it back as signed.
Bytes Signed(int32_t v) { return Word(static_cast<uint32_t>(v)); }

// NDIS_802_11_CONFIGURATION: Length, BeaconPeriod, ATIMWindow, DSConfig (kHz).
Bytes Configuration(uint32_t kilohertz) {
  // The Length word holds 32, the size of the whole structure, though the bytes built here end
  // after DSConfig. The frequency is the fourth word, at offset 12.
  Bytes b = Word(32);
  for (uint32_t w : {100u, 0u, kilohertz}) {
    const Bytes x = Word(w);
    b.insert(b.end(), x.begin(), x.end());
  }
  return b;
}

// Runs first of the quality tests in this program: the library keeps the
// previous quality from its load on.
TEST_F(StatusGettersTest, TheSignalQualityIsAveragedWithThePreviousCallsQuality) {
  // The steps depend on their order, since each expected quality also takes in the step before it.
  // Moving, adding or dropping a step changes the value expected of the next one.
  struct Step {
    int32_t rssi, average;
    int quality;
  };
  // What is carried over is the quality of the last call before averaging, not the one it
  // reported: the third step gives (100 + 0) / 2 = 50, where the reported 85 would give 42. A
  // previous quality of 0 still counts as one, so the fifth step gives 2 and not 4.
  const Step steps[] = {
      {-60, -58, 70},   // none before: 2 x -60 + 190
      {-40, -45, 85},   // (70 + 100) / 2
      {-100, -90, 50},  // 0 after the limit, (100 + 0) / 2
      {-95, -90, 0},    // 0 again: (0 + 0) / 2
      {-93, -90, 2},    // q = 4: (0 + 4) / 2
      {5, 0, 52},       // 200 limited to 100: (4 + 100) / 2
  };
  for (const Step& s : steps) {
    fake_sdk::script.answers[OID_802_11_RSSI] = {Signed(s.rssi)};
    fake_sdk::script.answers[OID_ZX_AVERAGE_RSSI] = {Signed(s.average)};
    // No step expects -7 for either value, so an output the getter leaves unwritten fails the
    // comparison.
    int quality = -7, average = -7;
    EXPECT_EQ(ZX_GetStatusSignalInfo(&quality, &average), s.average) << s.rssi;
    EXPECT_EQ(quality, s.quality) << s.rssi;
    EXPECT_EQ(average, s.average);
  }
}

TEST_F(StatusGettersTest, EachStatusGetterReportsItsAnswer) {
  // One function type holds getters of differing result types, as each result is widened to
  // int64_t for the comparison.
  struct Case {
    const char* why;
    std::map<uint32_t, Bytes> answers;
    std::function<int64_t()> call;
    int64_t expected;
  };
  // Several answers run against intuition. Media status 0 means connected and WEP status 0 means
  // enabled, so the getters' results are not the raw words. The switch and key table getters
  // report 1 only for an answer of exactly 1, so 2 and 3 give 0. Link speed counts units of 100
  // bit/s, which makes 540000 stand for 54 Mbit/s.
  const Case cases[] = {
      {"connected", {{OID_GEN_MEDIA_CONNECT_STATUS, Word(0)}}, ZX_GetStatusMediaStatus, 1},
      {"disconnected", {{OID_GEN_MEDIA_CONNECT_STATUS, Word(1)}}, ZX_GetStatusMediaStatus, 0},
      {"the supported modes whole", {{OID_ZX_SUPPORTED_MODES, {0xAA, 0x07, 0, 0}}}, ZX_GetStatusPermanentChannelSet,
       0x07AA},
      {"link speed 54 Mbit/s", {{OID_GEN_LINK_SPEED, Word(540000)}}, ZX_GetStatusDynamicRate, 540000},
      {"hardware switch off", {{OID_ZX_HW_RADIO_OFF, Word(1)}}, ZX_GetStatusHardwareRadioOff, 1},
      {"hardware switch 2 is not 1", {{OID_ZX_HW_RADIO_OFF, Word(2)}}, ZX_GetStatusHardwareRadioOff, 0},
      {"authentication status", {{OID_ZX_AUTH_STATUS, Word(5)}}, ZX_GetStatusAuthStatus, 5},
      {"key table in use", {{OID_ZX_CAM_STATUS, Word(1)}}, ZX_GetEncCAMStatus, 1},
      {"key table 3 is not 1", {{OID_ZX_CAM_STATUS, Word(3)}}, ZX_GetEncCAMStatus, 0},
      {"WEP on and a mismatch", {{OID_802_11_WEP_STATUS, Word(0)}, {OID_ZX_WEP_MISMATCH, Word(1)}},
       ZX_GetStatusWEPKeyMisMatch, 1},
      {"WEP on, no mismatch", {{OID_802_11_WEP_STATUS, Word(0)}, {OID_ZX_WEP_MISMATCH, Word(0)}},
       ZX_GetStatusWEPKeyMisMatch, 0},
      {"WEP off: the mismatch not looked at", {{OID_802_11_WEP_STATUS, Word(1)}, {OID_ZX_WEP_MISMATCH, Word(1)}},
       ZX_GetStatusWEPKeyMisMatch, 0},
      {"the channel of 2437 MHz", {{OID_802_11_CONFIGURATION, Configuration(2437000)}},
       ZX_GetStatusChannel, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Without this an answer would leak into later cases, for instance the mismatch of one WEP
    // case into the next.
    fake_sdk::script.answers.clear();
    for (const auto& [oid, answer] : c.answers) fake_sdk::script.answers[oid] = {answer};
    Forget();
    EXPECT_EQ(c.call(), c.expected);
    // Each query must offer a 100 byte buffer, even where the answer is a single word.
    for (const acNdisRequest& r : fake_sdk::record.requests) {
      EXPECT_EQ(r.length, 100u);
      // The case is picked by the start of its text, so rewording that row would silently switch
      // this check off. The result 0 shows only that the mismatch did not count; this shows that
      // it was not even queried.
      if (std::string(c.why).rfind("WEP off", 0) == 0) {
        EXPECT_NE(r.oid, OID_ZX_WEP_MISMATCH);
      }
    }
  }
}

TEST_F(StatusGettersTest, PairedGettersFillBothOutputs) {
  // The two answers of each pair differ, so a getter that swaps its outputs or queries one OID
  // twice is caught.
  fake_sdk::script.answers[OID_802_11_WEP_STATUS] = {Word(4)};
  fake_sdk::script.answers[OID_802_11_AUTHENTICATION_MODE] = {Word(6)};
  fake_sdk::script.answers[OID_ZX_GET_CHANNEL_PLAN] = {Word(2)};
  fake_sdk::script.answers[OID_ZX_CURRENT_CHANNEL] = {Word(13)};
  fake_sdk::script.answers[OID_ZX_GET_PREAMBLE] = {Word(1)};
  fake_sdk::script.answers[OID_802_11_DESIRED_RATES] = {{0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24, 0x30}};
  fake_sdk::script.answers[OID_ZX_KEY_MATCH_STAT_1] = {Word(17)};
  fake_sdk::script.answers[OID_ZX_KEY_MATCH_STAT_2] = {Word(23)};
  uint32_t a = 0, b = 0;
  ZX_GetStatusSecurityInfo(&a, &b);
  EXPECT_EQ(a, 4u);
  EXPECT_EQ(b, 6u);
  ZX_GetStatusChannelInfo(&a, &b);
  EXPECT_EQ(a, 2u);
  EXPECT_EQ(b, 13u);
  ZX_GetEncKeyMatchStatistics(&a, &b);
  EXPECT_EQ(a, 17u);
  EXPECT_EQ(b, 23u);
  int preamble = 0;
  // The driver answers nine rates but the caller's array is filled with eight. The ninth byte is a
  // guard: it must stay 0xEE and not become 0x30.
  uint8_t rates[9];
  std::memset(rates, 0xEE, sizeof rates);
  ZX_GetStatusPerformanceInfo(&preamble, rates);
  EXPECT_EQ(preamble, 1);
  EXPECT_EQ(Bytes(rates, rates + 9), (Bytes{0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24, 0xEE}));
}

TEST_F(StatusGettersTest, TheAccessPointsAddressOnlyWhenTheDriverKnowsIt) {
  fake_sdk::script.answers[OID_ZX_AP_IP_ADDRESS] = {{192, 168, 1, 1}};
  uint8_t address[4] = {9, 9, 9, 9};
  EXPECT_EQ(ZX_GetStatusAPIP(address), 1);
  EXPECT_EQ(Bytes(address, address + 4), (Bytes{192, 168, 1, 1}));
  fake_sdk::script.answers[OID_ZX_AP_IP_ADDRESS] = {{255, 255, 255, 255}};
  std::memset(address, 9, sizeof address);
  EXPECT_EQ(ZX_GetStatusAPIP(address), 0);
  EXPECT_EQ(Bytes(address, address + 4), Bytes(4, 9));
}

TEST_F(StatusGettersTest, TheCountersComeInTheirTableOrder) {
  // Frames sent, send errors, transmit retries, interrupts 0x0400 and
  // 0x0800, frames received, data frames received, receive retries, the
  // three receive size counters, the BSS's frames.
  const uint32_t oids[12] = {OID_GEN_XMIT_OK,           OID_GEN_XMIT_ERROR,         OID_ZX_TX_RETRY_COUNT,
                             OID_ZX_INT_0400_COUNT,     OID_ZX_INT_0800_COUNT,      OID_GEN_RCV_OK,
                             OID_ZX_RX_DATA_FRAME_COUNT, OID_ZX_RX_RETRY_COUNT,     OID_ZX_RX_COUNT_UNDER_500,
                             OID_ZX_RX_COUNT_500_TO_999, OID_ZX_RX_COUNT_1000_UP,   OID_ZX_RX_BSS_FRAME_COUNT};
  // Each counter gets its own value, 1000 to 1011, so two counters in the wrong order show up. The
  // thirteenth word of the output guards against writing past the table.
  for (uint32_t i = 0; i < 12; ++i) fake_sdk::script.answers[oids[i]] = {Word(1000 + i)};
  uint32_t out[13];
  std::memset(out, 0xEE, sizeof out);
  ZX_GetStatistics(out);
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(out[i], 1000 + i) << i;
  EXPECT_EQ(out[12], 0xEEEEEEEEu);

  Bytes traffic(8), data(8);
  // The first value needs more than 32 bits, so a getter that cut it would give 0x3456789A. The
  // second has bit 31 set, so widening it as a signed word would fill the upper half with ones.
  const uint64_t t = 0x123456789AULL, d = 0xFEDCBA98ULL;
  std::memcpy(traffic.data(), &t, 8);
  std::memcpy(data.data(), &d, 8);
  fake_sdk::script.answers[OID_ZX_TRAFFIC_BYTE_COUNT] = {traffic};
  fake_sdk::script.answers[OID_ZX_RX_DATA_BYTE_COUNT] = {data};
  uint64_t bytes[2] = {};
  ZX_GetExtendedStatistics(bytes);
  EXPECT_EQ(bytes[0], t);
  EXPECT_EQ(bytes[1], d);

  // Refused: zeros.
  fake_sdk::script.answers.clear();
  // The array still holds 1000 to 1011 from the first call, so the zeros prove that a refused
  // query is written as 0 and not skipped.
  ZX_GetStatistics(out);
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(out[i], 0u) << i;
}

TEST_F(StatusGettersTest, TheChannelListIsTheDriversOrThatOfItsPlan) {
  // A list answer is the marker 0xAA, a count, then the channels. Without the marker or without an
  // answer, the plan number selects a built-in row. The first case pairs a valid list with plan 9,
  // whose row differs, to show that the list wins.
  struct Case {
    const char* why;
    Bytes list;     // the channel list's answer; empty: refused
    uint32_t plan;
    Bytes channels;
  };
  // The count claims 200 channels but only 98 follow, which makes a reply of 100 bytes. The getter
  // must limit the count to 100 - 2 = 98.
  Bytes all = {0xAA, 200};
  for (int i = 0; i < 98; ++i) all.push_back(uint8_t(i + 1));
  Bytes ninetyEight(all.begin() + 2, all.end());
  const Case cases[] = {
      {"the driver's list", {0xAA, 3, 1, 6, 11}, 9, {1, 6, 11}},
      {"no marker, plan 9 uses the last row", {}, 9, {4, 5, 6, 7, 8}},
      {"no marker, plan 0", {0x55, 3, 1, 6, 11}, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"plan 2", {}, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {"plan 3", {}, 3, {10, 11}},
      {"plan 4", {}, 4, {10, 11, 12, 13}},
      {"plan 5", {}, 5, {14}},
      {"plan 6", {}, 6, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {"plan 7", {}, 7, {4, 5, 6, 7, 8}},
      {"a count beyond the reply: what it holds", all, 0, ninetyEight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fake_sdk::script.answers.clear();
    if (!c.list.empty()) fake_sdk::script.answers[OID_ZX_CHANNEL_LIST] = {c.list};
    fake_sdk::script.answers[OID_ZX_GET_CHANNEL_PLAN] = {Word(c.plan)};
    uint8_t out[kMaxChannelListEntries + 2];
    std::memset(out, 0xEE, sizeof out);
    const int count = ZX_GetChannelList(out);
    // This stops the test on a mismatch, as the count is used below as an index into the output.
    ASSERT_EQ(count, int(c.channels.size()));
    EXPECT_EQ(Bytes(out, out + count), c.channels);
    // The byte behind the last channel is untouched: the list has no terminator, and the caller
    // has only the returned count to go by.
    EXPECT_EQ(out[count], 0xEE);
  }
}

TEST_F(StatusGettersTest, TheDriverInfoIsTheCardsVersionTextAndTheUptime) {
  fake_sdk::script.answers[OID_ZX_DRIVER_UPTIME] = {Word(12345)};
  char text[50];
  // With no zero byte in the buffer beforehand, the text compares equal only if the getter
  // terminates it itself.
  std::memset(text, 'x', sizeof text);
  uint32_t uptime = 0;
  ZX_GetStatusDriverInfo(text, &uptime);
  EXPECT_STREQ(text, "1.2.3.4");  // the card's DriverVersion
  EXPECT_EQ(uptime, 12345u);
}

TEST_F(StatusGettersTest, TheSystemsCodeFollowsItsVersion) {
  // Code 0 stands for a version that is not recognised. 4.20 and 5.3 lie next to known versions
  // and still give 0, so the minor number must match exactly there, while 6.0 and 6.1 share code
  // 25.
  struct Case {
    const char* version;
    int code;
  };
  // The published version numbers: NT 4.0 4.0, 98 4.10, Me 4.90, 2000 5.0,
  // XP 5.1, Server 2003 and XP x64 5.2, Vista and 7 6.x.
  const Case cases[] = {{"3.51", 11}, {"4.0", 11},  {"4.10", 6},  {"4.90", 9}, {"4.20", 0},
                        {"5.0", 12},  {"5.1", 17},  {"5.2", 21},  {"5.3", 0},  {"6.0", 25},
                        {"6.1", 25},  {"7.0", 0}};
  for (const Case& c : cases) {
    // The version text is rewritten before each call within one process, so the getter has to read
    // it anew each time; a code kept from the first call would fail from the third case on.
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    SetText(key, "CurrentVersion", c.version);
    RegCloseKey(key);
    EXPECT_EQ(ZX_Get_Windows_Version(), c.code) << c.version;
  }
}

}  // namespace
}  // namespace tamsolib
