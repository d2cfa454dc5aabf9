// Frames built by scapy, played into the air for a real card: each
// reaches the bound protocol as the 802.3 frame scapy builds for it, or is
// dropped and counted where it stops.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/miniport/tests/rx_air_fixture.h"

namespace miniport_testing {
namespace {

struct FrameCase {
  std::string name;
  std::string action;  // "indicate" or "drop"
  std::string what;    // the 802.3 frame in hex, or the counter
  bool once = false;   // indicated once for all its frames
};

class RxAirTest : public RxAirFixture {
 protected:
  // Runs the frame-table script for this card's addresses.
  std::vector<FrameCase> BuildTable(const std::string& dir) {
    const std::string command = std::string("/usr/bin/python3 ") + TAMSO_RX_FRAME_TABLE + " " +
                                AddressText(Adapter()->CurrentAddress) + " " + AddressText(kBssid) + " " +
                                dir;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<FrameCase> cases;
    std::ifstream in(dir + "/cases.txt");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      FrameCase c;
      std::string extra;
      words >> c.name >> c.action >> c.what >> extra;
      c.once = extra == "once";
      cases.push_back(c);
    }
    return cases;
  }
};

TEST_F(RxAirTest, ScapyFramesReachTheProtocolAsTheir8023FramesOrAreCountedWhereTheyStop) {
  char pattern[] = "/tmp/tamso-rx-frames-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::vector<FrameCase> cases = BuildTable(dir);
  ASSERT_GE(cases.size(), 15u);
  for (const FrameCase& c : cases) {
    std::vector<machine::air::PcapRecord> records;
    std::string error;
    ASSERT_TRUE(machine::air::ReadPcap(dir + "/" + c.name + ".pcap", false, records, error)) << error;
    const RxCounters before = Stats();
    Play(records);
    const std::vector<RecordingProtocol::Indication> got = protocol_.Take();
    const RxCounters after = Stats();
    if (c.action == "indicate") {
      ASSERT_EQ(got.size(), 1u) << c.name;
      EXPECT_EQ(Hex(got[0].bytes), c.what) << c.name;
      EXPECT_EQ(got[0].status, NDIS_STATUS_SUCCESS) << c.name;
      EXPECT_EQ(after.Frames - before.Frames, 1u) << c.name;
      continue;
    }
    EXPECT_TRUE(got.empty()) << c.name;
    const uint64_t n = records.size();
    if (c.what == "too_short") {
      EXPECT_EQ(after.DroppedTooShort - before.DroppedTooShort, n) << c.name;
    } else {
      ASSERT_EQ(c.what, "pipeline") << c.name;
      EXPECT_EQ(after.NoPipelineResult - before.NoPipelineResult, n) << c.name;
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace miniport_testing
