// The scan command's reading of a BSSID-list answer: both entry formats
// (the seeds of the decode fuzz target, laid out as NDIS_WLAN_BSSID and
// NDIS_WLAN_BSSID_EX), the security each names, the channel of each
// frequency; answers whose count or lengths do not fit are refused; an
// SSID's unprintable bytes are printed escaped.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/host/host_scan.h"

namespace machine {
namespace {

// Checks the decoder of a scan answer and the text printed from its entries. Seed loads recorded
// answers from the corpus folder; one test decodes them unchanged, the next damages copies of them
// with PutU32 and expects a refusal. The last test builds an entry by hand and needs no seed.
std::vector<uint8_t> Seed(const std::string& name) {
  std::ifstream in(std::string(TAMSO_BSSID_LIST_CORPUS) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Overwrites four bytes in the host's byte order without a bounds check, so `at` + 4 must lie
// within the buffer.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

TEST(HostScanTest, BothEntryFormatsAreTakenApart) {
  struct Expected {
    std::string ssid;
    unsigned channel;
    int32_t rssi;
    std::string security;
  };
  struct Case {
    const char* seed;
    std::vector<Expected> entries;
  };
  const Case cases[] = {
      {"short_two.bin", {{"Home Net", 1, -40, "open"}, {"office", 11, -60, "privacy"}}},
      {"ex_two.bin", {{"wpa2", 6, -50, "WPA2"}, {"wpa", 36, -70, "WPA"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    std::vector<ScannedBss> list;
    std::string error;
    ASSERT_TRUE(DecodeBssidList(Seed(c.seed), list, error)) << error;
    // Fatal, because the loop below indexes both lists by the same i.
    ASSERT_EQ(list.size(), c.entries.size());
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].ssid, c.entries[i].ssid);
      EXPECT_EQ(list[i].channel, c.entries[i].channel);
      EXPECT_EQ(list[i].rssiDbm, c.entries[i].rssi);
      EXPECT_EQ(list[i].security, c.entries[i].security);
    }
  }
}

TEST(HostScanTest, AnswersThatDoNotFitAreRefused) {
  const std::vector<uint8_t> shortTwo = Seed("short_two.bin");
  const std::vector<uint8_t> exTwo = Seed("ex_two.bin");
  // A seed that cannot be opened reads as empty; stopping here keeps end() - 1 and the patches
  // below inside the buffer.
  ASSERT_EQ(shortTwo.size(), 4u + 2 * 104);
  struct Case {
    const char* why;
    std::vector<uint8_t> answer;
  };
  // The patches below address these cases by index, so a reordering must change both.
  std::vector<Case> cases = {
      {"shorter than the count", {2, 0}},
      {"the last entry cut", std::vector<uint8_t>(shortTwo.begin(), shortTwo.end() - 1)},
      {"one entry more counted", shortTwo},
      {"an entry length between the formats", shortTwo},
      {"an entry length past the answer", shortTwo},
      {"an SSID of 33 bytes", shortTwo},
      {"elements past their entry", exTwo},
  };
  PutU32(cases[2].answer, 0, 3);
  PutU32(cases[3].answer, 4, 110);
  // The second entry starts at 4 + 104 = 108. Added in 32 bits, 108 + 0xFFFFFFF0 wraps to 92,
  // which would look in range.
  PutU32(cases[4].answer, 4 + 104, 0xFFFFFFF0u);
  PutU32(cases[5].answer, 4 + 12, 33);
  // Offset 112 of an EX entry holds the length of its elements; 0x10000 exceeds what the entry
  // has.
  PutU32(cases[6].answer, 4 + 112, 0x10000);
  for (const Case& c : cases) {
    std::vector<ScannedBss> list;
    std::string error;
    EXPECT_FALSE(DecodeBssidList(c.answer, list, error)) << c.why;
    EXPECT_FALSE(error.empty()) << c.why;
  }
}

TEST(HostScanTest, UnprintableSsidBytesArePrintedEscaped) {
  ScannedBss b;
  b.bssid = {0x02, 0, 0, 0, 0x40, 0x01};
  // Seven bytes, counted without the terminator; the hex escape ends at '['.
  b.ssid = std::string("a\x1b[2Jb\\", 7);
  b.channel = 6;
  b.rssiDbm = -42;
  b.security = "open";
  const std::string text = FormatScan(3, {b});
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  // The backslash is escaped too, so a literal "\x1b" in an SSID stays distinguishable from an
  // escaped byte.
  EXPECT_NE(text.find("02:00:00:00:40:01        6   -42 dBm  open      a\\x1b[2Jb\\x5c\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.substr(0, 18), "slot 3: 1 network\n");
}

}  // namespace
}  // namespace machine
