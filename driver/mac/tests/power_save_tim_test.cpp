// The TIM tests of station power save against tshark's reading of the same
// TIM elements: for a table of bitmap offsets and partial virtual bitmaps
// the association ids the station finds announced are exactly those tshark
// lists, and the group bit is tshark's multicast bit. TIM bodies too short
// for a bitmap announce nothing.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/mac/link/power_save.h"
#include "machine/air/testing/tshark_judge.h"

namespace {

using Bytes = std::vector<uint8_t>;
using machine::air::testing::CapturePathForTest;
using machine::air::testing::TsharkAvailable;
using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

constexpr unsigned kLastAid = 2007;

// A pcap (link type 105, with the FCS) of beacons, one per TIM body.
void WriteBeacons(const std::string& path, const std::vector<Bytes>& tims) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  const uint32_t header[6] = {0xA1B2C3D4, 0x00040002, 0, 0, 65535, 105};
  std::fwrite(header, sizeof header, 1, f);
  uint32_t second = 1;
  for (const Bytes& tim : tims) {
    Bytes frame = {0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 1, 0, 0};
    const Bytes fixed = {0, 0, 0, 0, 0, 0, 0, 0, 0x64, 0, 0x01, 0, 0, 4, 't', 'e', 's', 't', 1, 1, 0x82};
    frame.insert(frame.end(), fixed.begin(), fixed.end());
    frame.push_back(5);
    frame.push_back(static_cast<uint8_t>(tim.size()));
    frame.insert(frame.end(), tim.begin(), tim.end());
    const uLong fcs = crc32(0, frame.data(), static_cast<uInt>(frame.size()));
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(fcs >> (8 * i)));
    const uint32_t record[4] = {second++, 0, static_cast<uint32_t>(frame.size()),
                                static_cast<uint32_t>(frame.size())};
    std::fwrite(record, sizeof record, 1, f);
    std::fwrite(frame.data(), frame.size(), 1, f);
  }
  std::fclose(f);
}

// tshark's list of association ids ("0x11,0x12"), as numbers.
std::set<unsigned> Aids(const std::string& list) {
  std::set<unsigned> aids;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) aids.insert(static_cast<unsigned>(std::stoul(item, nullptr, 0)));
  }
  return aids;
}

TEST(PowerSaveTim, AnnouncedIdsAreThoseTsharkReads) {
  if (!TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
  // DTIM count, DTIM period, bitmap control, partial virtual bitmap. (The
  // tshark here reads association ids in 8 bits, so none above 255.)
  const std::vector<Bytes> tims = {
      {0, 1, 0x00, 0x00},              // nothing buffered
      {0, 1, 0x00, 0x02},              // AID 1, one bitmap byte: AIDs 0-7 only
      {0, 1, 0x00, 0x80},              // AID 7, the last the byte covers
      {0, 1, 0x02, 0x02},              // offset field 1: AIDs from 16; AID 17
      {0, 1, 0x02, 0x06, 0x01},        // AIDs 17, 18 and 24
      {0, 3, 0x01, 0x00},              // the group bit only
      {2, 3, 0x05, 0x00, 0x00, 0x10},  // group bit, offset field 2 (AIDs from 32): AID 52
      {0, 1, 0x1E, 0x00, 0x81},        // offset field 15 (AIDs from 240): AIDs 248 and 255
      {0, 1, 0x00, 0xFE, 0xFF, 0x01},  // AIDs 1-16
  };
  const std::string pcap = CapturePathForTest();
  WriteBeacons(pcap, tims);
  EXPECT_EQ(TsharkProblems(pcap), std::vector<std::string>{});
  const auto rows = TsharkFields(pcap, {"wlan.tim.aid", "wlan.tim.bmapctl.multicast"});
  ASSERT_EQ(rows.size(), tims.size());
  for (size_t i = 0; i < tims.size(); ++i) {
    SCOPED_TRACE(i);
    const std::set<unsigned> want = Aids(rows[i][0]);
    std::set<unsigned> got;
    for (unsigned aid = 1; aid <= kLastAid; ++aid) {
      if (MacTimHasAid(tims[i].data(), static_cast<ULONG>(tims[i].size()), static_cast<USHORT>(aid))) {
        got.insert(aid);
      }
    }
    EXPECT_EQ(got, want) << rows[i][0];
    const bool group = rows[i][1] == "1" || rows[i][1] == "True";
    EXPECT_EQ(MacTimHasGroupTraffic(tims[i].data(), static_cast<ULONG>(tims[i].size())) != FALSE, group);
  }
}

TEST(PowerSaveTim, BodiesTooShortForTheirFieldsAnnounceNothing) {
  // A bitmap control with the group bit and the offset field set, the
  // bitmap itself cut off; then the control byte cut off too.
  const uint8_t body[] = {0, 1, 0xFF, 0xFF};
  for (USHORT aid = 0; aid < 16; ++aid) EXPECT_FALSE(MacTimHasAid(body, 3, aid)) << aid;
  EXPECT_FALSE(MacTimHasGroupTraffic(body, 2));
  EXPECT_FALSE(MacTimHasAid(nullptr, 0, 1));
}

}  // namespace
