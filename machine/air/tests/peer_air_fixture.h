// The air of the scripted peers' tests: a medium on virtual time with its
// capture for tshark, station frames built by scapy (station_frames.py)
// and put on the air from a test station, and the addresses they use.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/air/peers/acking_peer.h"
#include "machine/air/capture/pcap_playback.h"
#include "machine/air/peers/peer_script.h"
#include "machine/air/testing/tshark_judge.h"
#include "platform/kernel/clock/clock.h"

namespace machine::air {

using kernel::Clock;
using testing::TsharkFields;

inline constexpr MacAddress kBssid = {0x02, 0x00, 0x00, 0x00, 0x01, 0x01};
inline constexpr MacAddress kStation = {0x02, 0x00, 0x00, 0x00, 0x0A, 0x01};
inline constexpr MacAddress kStation2 = {0x02, 0x00, 0x00, 0x00, 0x0A, 0x02};

// Gives lower-case hex with colons, the form the tests compare with the addresses tshark prints.
inline std::string Text(const MacAddress& a) {
  // Six pairs of digits, five colons and the terminating zero: 12 + 5 + 1 = 18.
  char buffer[18];
  std::snprintf(buffer, sizeof buffer, "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3],
                a[4], a[5]);
  return buffer;
}

inline std::string Hex(std::span<const uint8_t> bytes) {
  std::string s;
  char b[3];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    s += b;
  }
  return s;
}

inline PeerScript Script(const std::string& ssid, unsigned channel, const MacAddress& bssid = kBssid) {
  PeerScript s;
  s.ssid = ssid;
  s.channel = channel;
  s.address = bssid;
  return s;
}

class PeerAirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    Clock::Get().SetMode(kernel::ClockMode::Virtual);
    // The clock is shared by the whole process, so what an earlier test left scheduled is
    // cancelled before time moves on.
    Clock::Get().CancelAll();
    Clock::Get().SleepFor(Clock::kMillisecond);
    std::string error;
    ASSERT_TRUE(medium.OpenCapture(testing::CapturePathForTest(), error)) << error;
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/tamso-ap-frames-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // TearDown also runs after a skipped or failed SetUp; dir_ is then still empty unless the
    // directory was made.
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  static uint64_t NowUs() { return Clock::Get().Now() / Clock::kMicrosecond; }
  static void RunForMs(uint64_t ms) {
    Clock::Get().SleepFor(ms * Clock::kMillisecond);
    // Work that fell due during the sleep is finished before the caller looks at its results.
    Clock::Get().WaitDispatcherIdle();
  }

  using Frames = std::vector<std::vector<uint8_t>>;
  // The frames scapy builds for each station-frames command, in one run.
  std::vector<Frames> Scapy(const std::vector<std::vector<std::string>>& commands) {
    // The running number keeps a second call from overwriting the files of the first:
    // frames1.0.pcap, frames1.1.pcap, then frames2.0.pcap.
    const std::string prefix = dir_ + "/frames" + std::to_string(++built_);
    std::string command = std::string("/usr/bin/python3 ") + TAMSO_STATION_FRAMES + " " + prefix;
    for (size_t c = 0; c < commands.size(); ++c) {
      // Commands {join, A} and {data, B} become 'join' 'A' -- 'data' 'B'. The quotes keep blanks
      // within one argument, so an argument must not hold a single quote itself.
      if (c > 0) command += " --";
      for (const std::string& arg : commands[c]) command += " '" + arg + "'";
    }
    // ASSERT cannot be used in a function that returns a value, so a failed run is recorded and
    // the reading below goes on.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<Frames> built;
    for (size_t c = 0; c < commands.size(); ++c) {
      std::vector<PcapRecord> records;
      std::string error;
      EXPECT_TRUE(ReadPcap(prefix + "." + std::to_string(c) + ".pcap", false, records, error)) << error;
      // Each command gets its entry even when its file could not be read, so result c belongs to
      // command c.
      Frames& frames = built.emplace_back();
      for (PcapRecord& r : records) frames.push_back(std::move(r.mpdu));
    }
    return built;
  }
  // The spelled-out type selects the overload for several commands; one command gives one entry,
  // so at(0) is there.
  Frames Scapy(const std::vector<std::string>& command) { return Scapy(std::vector<std::vector<std::string>>{command}).at(0); }

  // Puts each frame on the air from the station, 5 ms apart.
  void Send(AckingPeer& station, const std::vector<std::vector<uint8_t>>& frames) {
    for (const std::vector<uint8_t>& mpdu : frames) {
      AirFrame f;
      f.mpdu = mpdu;
      f.rate = 2;
      // A failed ASSERT leaves only Send; the calling test carries on.
      ASSERT_TRUE(medium.Transmit(station.Port(), f));
      RunForMs(5);
    }
  }

  std::vector<std::vector<std::string>> Fields(const std::vector<std::string>& fields,
                                               const std::string& filter) {
    return TsharkFields(medium.CapturePath(), fields, filter);
  }

  Medium medium;
  std::string dir_;
  int built_ = 0;
};

}  // namespace machine::air
