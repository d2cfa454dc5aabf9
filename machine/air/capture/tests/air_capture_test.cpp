// The capture of the air, judged by tshark: every frame dissects without a
// malformed packet or expert error and with a good FCS; the radiotap
// header gives the frame's frequency, rate, preamble and signal; tshark's
// own air-time computation from rate, PHY and length (its wlan_radio
// duration) and the gaps between frames agree with when the medium had
// the frame on the air, for every rate and preamble of 802.11b/g and OFDM
// at 5 GHz.
#include "machine/air/capture/air_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "machine/air/peers/acking_peer.h"
#include "machine/air/medium/medium.h"
#include "machine/air/testing/tshark_judge.h"
#include "platform/kernel/clock/clock.h"

namespace machine::air {
namespace {

using kernel::Clock;
using testing::CapturePathForTest;
using testing::TsharkAvailable;
using testing::TsharkFields;
using testing::TsharkProblems;

class Antenna : public Radio {
 public:
  explicit Antenna(unsigned mhz) : mhz(mhz) {}
  std::optional<unsigned> CentreMhz() const override { return mhz; }
  void Receive(const Reception&) override {}
  unsigned mhz;
};

const MacAddress kStation = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const MacAddress kPeer = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};

AirFrame DataFrame(size_t body, unsigned rate, bool shortPreamble) {
  AirFrame f;
  f.mpdu = {0x08, 0x00, 0x00, 0x00};
  f.mpdu.insert(f.mpdu.end(), kPeer.begin(), kPeer.end());
  f.mpdu.insert(f.mpdu.end(), kStation.begin(), kStation.end());
  f.mpdu.insert(f.mpdu.end(), kPeer.begin(), kPeer.end());
  f.mpdu.insert(f.mpdu.end(), {0x00, 0x00});
  // LLC/SNAP with the local experimental EtherType 0x88B5, then counting bytes.
  const uint8_t snap[] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x88, 0xB5};
  for (size_t i = 0; i < body; ++i) f.mpdu.push_back(i < sizeof snap ? snap[i] : static_cast<uint8_t>(i));
  f.rate = rate;
  f.shortPreamble = shortPreamble;
  return f;
}

struct CaptureTest : ::testing::Test {
  void SetUp() override {
    if (!TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    Clock::Get().SetMode(kernel::ClockMode::Virtual);
    Clock::Get().CancelAll();
    // tshark shows no start time for a frame that starts at TSF 0.
    Clock::Get().SleepFor(Clock::kMillisecond);
    path = CapturePathForTest();
    std::string error;
    ASSERT_TRUE(medium.OpenCapture(path, error)) << error;
  }
  static void Settle(uint64_t untilUs) {
    Clock::Get().SleepUntil((untilUs + 1000) * Clock::kMicrosecond);
    Clock::Get().WaitDispatcherIdle();
  }
  Medium medium;
  std::string path;
};

TEST_F(CaptureTest, AirTimeOfEveryRateAndPreambleAsTsharkComputesIt) {
  struct Case {
    unsigned mhz;
    unsigned rate;
    bool shortPreamble;
  };
  std::vector<Case> cases;
  for (unsigned rate : {2u, 4u, 11u, 22u}) {
    cases.push_back({2437, rate, false});
    if (rate != 2) cases.push_back({2437, rate, true});
  }
  for (unsigned rate : {12u, 18u, 24u, 36u, 48u, 72u, 96u, 108u}) {
    cases.push_back({2437, rate, false});
    cases.push_back({5180, rate, false});
  }
  // Lengths around symbol and microsecond boundaries: short, odd, 1,500 and the largest MPDU.
  const size_t bodies[] = {8, 9, 77, 1500 - 24 - 4, 2346 - 24 - 4};
  std::vector<Airing> airings;
  std::vector<Case> sent;
  uint64_t end = 0;
  for (const Case& c : cases) {
    Antenna antenna(c.mhz);
    const Medium::Port port = medium.Attach("card", antenna);
    for (size_t body : bodies) {
      const std::optional<Airing> a = medium.Transmit(port, DataFrame(body, c.rate, c.shortPreamble));
      ASSERT_TRUE(a);
      airings.push_back(*a);
      sent.push_back(c);
      end = a->endUs;
    }
    Settle(end);
    medium.Detach(port);
  }
  EXPECT_EQ(TsharkProblems(path), std::vector<std::string>{});
  const auto rows = TsharkFields(path, {"wlan_radio.frequency", "wlan_radio.data_rate",
                                        "radiotap.flags.preamble", "wlan_radio.duration",
                                        "wlan_radio.start_tsf", "wlan_radio.end_tsf",
                                        "wlan.fcs.status"});
  ASSERT_EQ(rows.size(), airings.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Case& c = sent[i];
    SCOPED_TRACE(::testing::Message() << "frame " << i + 1 << " at " << c.mhz << " MHz rate "
                                      << c.rate << (c.shortPreamble ? " short" : " long"));
    ASSERT_EQ(rows[i].size(), 7u);
    EXPECT_EQ(rows[i][0], std::to_string(c.mhz));
    EXPECT_DOUBLE_EQ(std::stod(rows[i][1]), c.rate / 2.0);
    EXPECT_EQ(rows[i][2], c.shortPreamble ? "1" : "0");
    // tshark leaves out the 6 us signal extension that ends every ERP-OFDM
    // PPDU in the 2.4 GHz band (IEEE 802.11-2012 19.8.3.1, aSignalExtension);
    // OFDM at 5 GHz and DSSS/CCK have none.
    const uint64_t extension = c.mhz < 3000 && c.rate >= 12 && c.rate != 22 ? 6 : 0;
    EXPECT_EQ(std::stoull(rows[i][3]) + extension, airings[i].endUs - airings[i].startUs);
    EXPECT_EQ(std::stoull(rows[i][4]), airings[i].startUs);
    EXPECT_EQ(std::stoull(rows[i][5]) + extension, airings[i].endUs);
    EXPECT_EQ(rows[i][6], "1") << "FCS not good";
  }
}

TEST_F(CaptureTest, AcknowledgedFrameAndItsAckASifsApart) {
  Antenna station(2412);
  const Medium::Port port = medium.Attach("station", station);
  AckingPeer peer(medium, "peer", kPeer, 2412);
  const Airing sent = *medium.Transmit(port, DataFrame(1500, 22, true));
  Settle(sent.endUs);
  EXPECT_EQ(TsharkProblems(path), std::vector<std::string>{});
  const auto rows = TsharkFields(path, {"wlan.fc.type_subtype", "wlan.ra", "wlan.ta",
                                        "wlan_radio.data_rate", "wlan_radio.ifs",
                                        "wlan_radio.signal_dbm"});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "0x0020");  // data
  EXPECT_EQ(rows[0][1], "02:aa:bb:cc:dd:ee");
  EXPECT_EQ(rows[0][2], "02:11:22:33:44:55");
  EXPECT_EQ(rows[0][5], "-35");
  EXPECT_EQ(rows[1][0], "0x001d");  // ACK
  EXPECT_EQ(rows[1][1], "02:11:22:33:44:55");
  EXPECT_EQ(rows[1][3], "11");
  EXPECT_EQ(rows[1][4], "10") << "ACK not a SIFS after the frame";
  medium.Detach(port);
}

// Records are held in memory and written in batches; a reader in another
// process, which cannot ask for a flush, still finds each frame in the file
// soon after it was on the air, with no frame to follow it; and a capture
// closed right after its frames holds every one of them.
TEST_F(CaptureTest, HeldFramesReachTheFileByThemselvesAndAtClose) {
  Antenna station(2412);
  const Medium::Port port = medium.Attach("station", station);
  const uint64_t empty = std::filesystem::file_size(path);
  ASSERT_TRUE(medium.Transmit(port, DataFrame(100, 22, true)));
  // No bound in real time: a frame that never reaches the file hangs the
  // test, which the test's own time limit reports.
  while (std::filesystem::file_size(path) == empty) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const uint64_t written = std::filesystem::file_size(path);
  FlushOpenCaptures();
  EXPECT_EQ(std::filesystem::file_size(path), written) << "part of the frame was still held";
  EXPECT_EQ(TsharkFields(path, {"frame.number"}).size(), 1u);
  medium.Detach(port);

  const std::string closed = path + ".closed.pcap";
  constexpr unsigned kFrames = 50;
  {
    Medium other;
    std::string error;
    ASSERT_TRUE(other.OpenCapture(closed, error)) << error;
    const Medium::Port sender = other.Attach("station", station);
    for (unsigned i = 0; i < kFrames; ++i) ASSERT_TRUE(other.Transmit(sender, DataFrame(100 + i, 22, true)));
    other.Detach(sender);
  }
  EXPECT_EQ(TsharkProblems(closed), std::vector<std::string>{});
  EXPECT_EQ(TsharkFields(closed, {"frame.number"}).size(), kFrames);
}

}  // namespace
}  // namespace machine::air
