// The chip's transmit engine, driven as the driver drives it: descriptors
// in host memory in the chip's format, handed over with OWN, the ring base
// register and the TX poll register. The air's capture is judged by
// tshark: the frame gathered from its segments, its rate, preamble, Retry
// bit and the RTS, CTS and ACK exchanges; the descriptor's write-back and
// the interrupt bits are read back as the driver reads them.
#include "machine/transmit/chip_transmitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <chrono>
#include <map>
#include <thread>

#include "machine/card/adapter_card.h"
#include "machine/air/peers/acking_peer.h"
#include "machine/air/testing/tshark_judge.h"
#include "machine/chip/chip_registers.h"
#include "machine/bus/pci_bus.h"
#include "machine/tests/captured_air.h"
#include "machine/host/tests/host_memory.h"
#include "platform/kernel/clock/clock.h"

namespace machine {
namespace {

using namespace chip;
using air::testing::TsharkFields;
using air::testing::TsharkProblems;
using kernel::Clock;

constexpr uint32_t kMemoryBase = 0x00100000;
constexpr uint32_t kRing = kMemoryBase;           // 8 descriptors
constexpr uint32_t kBuffers = kMemoryBase + 0x1000;
constexpr unsigned kRingSize = 8;

const air::MacAddress kStation = {0x00, 0x0C, 0x5C, 0x01, 0x02, 0x03};
const air::MacAddress kPeer = {0x00, 0x0C, 0x5C, 0xAA, 0xBB, 0xCC};

// Hardware rate codes and the rates they stand for, Mb/s.
const std::map<unsigned, double> kCodeRate = {{0, 1}, {1, 2}, {2, 5.5}, {3, 11}, {4, 6}, {5, 9},
                                              {6, 12}, {7, 18}, {8, 24}, {9, 36}, {10, 48}, {11, 54}};

struct Segment {
  std::vector<uint8_t> bytes;
};

struct TransmitTest : ::testing::Test {
  void SetUp() override {
    if (!air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    ASSERT_TRUE(testing::StartCapturedAir(medium));
    AdapterCardConfig config;
    config.identity = {0x7A5C, 0x6A01, 0x7A5C, 0x6A01, 0x20};
    auto owned = std::make_unique<AdapterCard>(config);
    card = owned.get();
    ASSERT_EQ(bus.Plug(1, std::move(owned)), "");
    card->Attach(&memory, &line);
    io = card->Resources().IoBase;
    tx = std::make_unique<ChipTransmitter>(*card, medium, "card",
                                           [] { return std::optional<unsigned>(2437); });
    // Station address (protected: inside the configuration write window).
    Write(kRegEepromCommand, kEepromModeConfigWrite, 1);
    Write(kRegMacAddress0, kStation[0] | kStation[1] << 8 | kStation[2] << 16 | uint32_t(kStation[3]) << 24, 4);
    Write(kRegMacAddress4, kStation[4] | kStation[5] << 8, 4);
    Write(kRegEepromCommand, 0, 1);
    Write(kRegCommand, kCommandTxEnable | kCommandRxEnable, 1);
    for (unsigned i = 0; i < kRingSize; ++i) {
      const uint32_t next = kRing + 32 * ((i + 1) % kRingSize);
      ASSERT_TRUE(memory.Write(Descriptor(i) + 16, &next, 4));
    }
    Write(kRegTxLowRing, kRing, 4);
  }
  void TearDown() override {
    tx.reset();
    if (card) card->Attach(nullptr, nullptr);
  }
  void Write(uint32_t reg, uint32_t value, unsigned width) { card->WritePort(io + reg, value, width); }
  static uint32_t Descriptor(unsigned i) { return kRing + 32 * i; }

  // A data frame to the peer with a body of `body` bytes (LLC/SNAP, the
  // local experimental EtherType, counting bytes).
  static std::vector<uint8_t> Frame(size_t body, uint16_t sequence) {
    std::vector<uint8_t> f = {0x08, 0x01, 0, 0};  // data, ToDS
    f.insert(f.end(), kPeer.begin(), kPeer.end());
    f.insert(f.end(), kStation.begin(), kStation.end());
    f.insert(f.end(), kPeer.begin(), kPeer.end());
    f.push_back(static_cast<uint8_t>(sequence << 4));
    f.push_back(static_cast<uint8_t>(sequence >> 4));
    const uint8_t snap[] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x88, 0xB5};
    for (size_t i = 0; i < body; ++i) f.push_back(i < 8 ? snap[i] : static_cast<uint8_t>(i * 7));
    return f;
  }

  // Writes the frame's descriptors from `first` on, split into segments at
  // the cuts, and returns the index after the last. OWN goes on the first
  // descriptor last, as the driver hands a frame over.
  unsigned Post(unsigned first, const std::vector<uint8_t>& frame, uint32_t flags,
                std::vector<size_t> cuts = {}, uint8_t retryLimit = 0) {
    cuts.push_back(frame.size());
    std::vector<uint32_t> words;
    size_t from = 0;
    unsigned i = first;
    for (size_t k = 0; k < cuts.size(); ++k, i = (i + 1) % kRingSize) {
      const size_t length = cuts[k] - from;
      EXPECT_TRUE(memory.Write(bufferAt, frame.data() + from, static_cast<uint32_t>(length)));
      const uint32_t address = bufferAt;
      const uint32_t len = static_cast<uint32_t>(length);
      EXPECT_TRUE(memory.Write(Descriptor(i) + 8, &address, 4));
      EXPECT_TRUE(memory.Write(Descriptor(i) + 12, &len, 4));
      EXPECT_TRUE(memory.Write(Descriptor(i) + 21, &retryLimit, 1));
      bufferAt += (len + 3) & ~3u;
      uint32_t word0 = 0x40000000 | static_cast<uint32_t>(frame.size()) | flags;
      if (k == 0) word0 |= 1u << 29;
      if (k + 1 == cuts.size()) word0 |= 1u << 28;
      words.push_back(word0);
      from = cuts[k];
    }
    for (size_t k = words.size(); k-- > 0;) {
      const uint32_t word0 = words[k] | 0x80000000u;
      EXPECT_TRUE(memory.Write(Descriptor((first + k) % kRingSize), &word0, 4));
    }
    return i;
  }
  void Kick() { Write(kRegTxPoll, 0x10, 1); }
  void Settle() {
    Clock::Get().SleepFor(20 * Clock::kMillisecond);
    Clock::Get().WaitDispatcherIdle();
  }
  uint16_t Status() { return static_cast<uint16_t>(card->ReadPort(io + kRegInterruptStatus, 2)); }
  std::vector<std::vector<std::string>> Air(const std::vector<std::string>& fields,
                                            const std::string& filter = "") {
    const std::string path = medium.CapturePath();
    EXPECT_EQ(TsharkProblems(path), std::vector<std::string>{});
    return TsharkFields(path, fields, filter);
  }

  air::Medium medium;
  air::AckingPeer peer{medium, "peer", kPeer, 2437};
  testing::HostMemory memory{kMemoryBase, 0x10000};
  testing::QuietLine line;
  PciBus bus;
  AdapterCard* card = nullptr;
  uint32_t io = 0;
  uint32_t bufferAt = kBuffers;
  std::unique_ptr<ChipTransmitter> tx;
};

std::string Hex(const std::vector<uint8_t>& bytes, size_t from) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = from; i < bytes.size(); ++i) {
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

TEST_F(TransmitTest, GathersEachFrameAtItsRateAndWritesBackTheAcknowledgedResult) {
  // One frame per rate code, gathered from a header and two body segments.
  unsigned at = 0;
  std::vector<std::vector<uint8_t>> frames;
  for (const auto& [code, mbps] : kCodeRate) {
    frames.push_back(Frame(100 + code, static_cast<uint16_t>(code)));
    const uint32_t shortPreamble = code >= 1 && code <= 3 ? 1u << 16 : 0;
    const unsigned first = at;
    at = Post(at, frames.back(), code << 24 | shortPreamble, {24, 60});
    Kick();
    Settle();
    const uint32_t last = memory.Word(Descriptor((first + 2) % kRingSize));
    EXPECT_EQ(last & 0x80000000u, 0u) << "OWN left set, code " << code;
    EXPECT_EQ(memory.Word(Descriptor(first)) & 0x80000000u, 0u);
    EXPECT_NE(last & 0x8000u, 0u) << "not acknowledged, code " << code;
    EXPECT_EQ(last & 0xFFu, 0u) << "retries";
  }
  EXPECT_NE(Status() & ChipTransmitter::kInterruptTxDone, 0);
  const auto rows = Air({"wlan.fc.type_subtype", "wlan_radio.data_rate", "radiotap.flags.preamble",
                         "wlan.seq", "data.data", "wlan.ra", "wlan_radio.ifs"});
  ASSERT_EQ(rows.size(), 2 * kCodeRate.size());
  size_t i = 0;
  for (const auto& [code, mbps] : kCodeRate) {
    const auto& data = rows[2 * i];
    const auto& ack = rows[2 * i + 1];
    SCOPED_TRACE(::testing::Message() << "rate code " << code);
    EXPECT_EQ(data[0], "0x0020");
    EXPECT_DOUBLE_EQ(std::stod(data[1]), mbps);
    EXPECT_EQ(data[2], code >= 1 && code <= 3 ? "1" : "0");
    EXPECT_EQ(data[3], std::to_string(code));
    EXPECT_EQ(data[4], Hex(frames[i], 24 + 8)) << "body not gathered whole";
    EXPECT_EQ(ack[0], "0x001d");
    EXPECT_EQ(ack[5], "00:0c:5c:01:02:03");
    // A SIFS (10 us) after the data frame; tshark ends an ERP-OFDM frame
    // before its 6 us signal extension, so it sees 16 there.
    EXPECT_EQ(ack[6], code >= 4 ? "16" : "10");
    ++i;
  }
}

TEST_F(TransmitTest, UnacknowledgedFrameIsRetriedToTheLimitAndFails) {
  peer.SetAcknowledging(false);
  Write(kRegTxControl, 0x02, 1);  // retry limit from the descriptor
  Post(0, Frame(200, 5), 3u << 24, {}, 3);
  Kick();
  Settle();
  const uint32_t word0 = memory.Word(Descriptor(0));
  EXPECT_EQ(word0 & 0x80000000u, 0u);
  EXPECT_EQ(word0 & 0x8000u, 0u) << "a failed frame reported as acknowledged";
  EXPECT_EQ(word0 & 0xFFu, 3u);
  EXPECT_NE(Status() & ChipTransmitter::kInterruptTxFailed, 0);
  const auto rows = Air({"wlan.fc.retry", "wlan.seq"});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][0], "0");
  for (size_t k = 1; k < 4; ++k) EXPECT_EQ(rows[k][0], "1");

  // Without the descriptor's limit the global one (7 retries) holds.
  Write(kRegTxControl, 0x00, 1);
  Post(1, Frame(200, 6), 3u << 24, {}, 3);
  Kick();
  Settle();
  EXPECT_EQ(memory.Word(Descriptor(1)) & 0xFFu, ChipTransmitter::kDefaultRetryLimit);
}

TEST_F(TransmitTest, RtsAndCtsToSelfGoFirst) {
  // Bit 23 RTS (rate code 3 in bits 19-22, NAV 500), then bit 18 with it: CTS-to-self.
  unsigned at = Post(0, Frame(300, 1), 3u << 24 | 1u << 23 | 3u << 19);
  const uint16_t nav = 500;
  memory.Write(Descriptor(0) + 4, &nav, 2);
  Kick();
  Settle();
  Post(at, Frame(300, 2), 3u << 24 | 1u << 23 | 1u << 18 | 3u << 19);
  memory.Write(Descriptor(at) + 4, &nav, 2);
  Kick();
  Settle();
  const auto rows = Air({"wlan.fc.type_subtype", "wlan.ra", "wlan.duration", "wlan_radio.ifs"});
  ASSERT_EQ(rows.size(), 7u);
  const char* kinds[] = {"0x001b", "0x001c", "0x0020", "0x001d", "0x001c", "0x0020", "0x001d"};
  for (size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k][0], kinds[k]) << "frame " << k + 1;
  EXPECT_EQ(rows[0][1], "00:0c:5c:aa:bb:cc");  // RTS to the peer
  EXPECT_EQ(rows[0][2], "500");
  EXPECT_EQ(rows[1][1], "00:0c:5c:01:02:03");  // CTS back to the station
  EXPECT_EQ(rows[2][3], "10");                 // data a SIFS after the CTS
  EXPECT_EQ(rows[4][1], "00:0c:5c:01:02:03");  // CTS-to-self
  EXPECT_EQ(rows[4][2], "500");
  EXPECT_EQ(rows[5][3], "10");
}

TEST_F(TransmitTest, RingWalkStopsAtTheFirstDescriptorNotHandedOver) {
  unsigned at = Post(0, Frame(50, 1), 3u << 24);
  at = Post(at, Frame(50, 2), 3u << 24);
  // A third frame written but not handed over, then a fourth with OWN.
  const unsigned held = at;
  at = Post(at, Frame(50, 3), 3u << 24);
  uint32_t word0 = memory.Word(Descriptor(held)) & ~0x80000000u;
  memory.Write(Descriptor(held), &word0, 4);
  Post(at, Frame(50, 4), 3u << 24);
  Kick();
  Settle();
  EXPECT_EQ(Air({"wlan.seq"}, "wlan.fc.type_subtype == 0x0020"),
            (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));
  // Handed over and polled again, the walk goes on in ring order.
  word0 |= 0x80000000u;
  memory.Write(Descriptor(held), &word0, 4);
  Kick();
  Settle();
  EXPECT_EQ(Air({"wlan.seq"}, "wlan.fc.type_subtype == 0x0020"),
            (std::vector<std::vector<std::string>>{{"1"}, {"2"}, {"3"}, {"4"}}));
}

TEST_F(TransmitTest, OldestRevisionLeavesOwnSet) {
  tx->LeaveOwnSet(true);
  Post(0, Frame(50, 1), 3u << 24);
  Kick();
  Settle();
  const uint32_t word0 = memory.Word(Descriptor(0));
  EXPECT_NE(word0 & 0x80000000u, 0u);
  EXPECT_NE(word0 & 0x8000u, 0u);
  EXPECT_EQ(tx->FramesSent(), 1u);
}

// A host busy elsewhere: a radio on the channel whose every reception
// keeps the clock's dispatcher for 3 ms of real time, attached before the
// peer that answers, so the peer hears each frame late in the host's time.
struct SluggishRadio : air::Radio {
  explicit SluggishRadio(air::Medium& m) : medium(m) { port = medium.Attach("sluggish", *this); }
  ~SluggishRadio() override { medium.Detach(port); }
  std::optional<unsigned> CentreMhz() const override { return 2437; }
  void Receive(const air::Reception&) override { std::this_thread::sleep_for(std::chrono::milliseconds(3)); }
  air::Medium& medium;
  air::Medium::Port port = 0;
};

struct LoadedHostTest : TransmitTest, ::testing::WithParamInterface<kernel::ClockMode> {
  void SetUp() override {
    TransmitTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Clock::Get().WaitDispatcherIdle();
    Clock::Get().CancelAll();
    Clock::Get().SetMode(GetParam());
  }
  void TearDown() override {
    TransmitTest::TearDown();
    Clock::Get().WaitDispatcherIdle();
    Clock::Get().CancelAll();
    Clock::Get().SetMode(kernel::ClockMode::Virtual);
  }
};

// On an idle air every frame is acknowledged the first time, whatever the
// host's load: the answer is timed on the air, not when the host gets to
// it, and the sender waits for an answer whose reception has begun when
// its time (SIFS + slot + the PHY's receive-start delay) runs out, as the
// 1 Mb/s ACK's does. Every rate, both preambles of the CCK rates.
TEST_P(LoadedHostTest, FramesGoOutOnceOnAnIdleAirWhateverTheHostsLoad) {
  SluggishRadio sluggish(medium);
  const air::MacAddress kAnswering = {0x00, 0x0C, 0x5C, 0xAA, 0xBB, 0xDD};
  air::AckingPeer answering(medium, "answering", kAnswering, 2437);
  unsigned at = 0;
  unsigned frames = 0;
  for (const auto& [code, mbps] : kCodeRate) {
    for (const bool shortPreamble : {false, true}) {
      if (shortPreamble && (code == 0 || code > 3)) continue;
      std::vector<uint8_t> f = Frame(300, static_cast<uint16_t>(frames));
      std::copy(kAnswering.begin(), kAnswering.end(), f.begin() + 4);
      const unsigned first = at;
      at = Post(at, f, code << 24 | (shortPreamble ? 1u << 16 : 0));
      Kick();
      // Until the chip gives the descriptor back, however long a busy host
      // keeps it: on real time a fixed wait can end with the exchange still
      // on the air (the chip's first step late), and the frame unfinished.
      while ((memory.Word(Descriptor(first)) & 0x80000000u) != 0) Clock::Get().SleepFor(Clock::kMillisecond);
      Settle();
      const uint32_t word0 = memory.Word(Descriptor(first));
      SCOPED_TRACE(::testing::Message() << mbps << " Mb/s" << (shortPreamble ? ", short preamble" : ""));
      EXPECT_EQ(word0 & 0x80000000u, 0u) << "not finished";
      EXPECT_NE(word0 & 0x8000u, 0u) << "not acknowledged";
      EXPECT_EQ(word0 & 0xFFu, 0u) << "retried";
      ++frames;
    }
  }
  const auto rows = Air({"wlan.seq", "wlan.fc.retry"},
                        "wlan.fc.type_subtype == 0x0020 && wlan.ra == 00:0c:5c:aa:bb:dd");
  ASSERT_EQ(rows.size(), frames) << "a frame went out more than once";
  for (const auto& r : rows) EXPECT_EQ(r[1], "0");
  EXPECT_EQ(answering.AcksSent(), frames);
}

INSTANTIATE_TEST_SUITE_P(Clock, LoadedHostTest,
                         ::testing::Values(kernel::ClockMode::Virtual, kernel::ClockMode::Real),
                         [](const auto& info) {
                           return std::string(info.param == kernel::ClockMode::Real ? "RealTime" : "VirtualTime");
                         });

}  // namespace
}  // namespace machine
