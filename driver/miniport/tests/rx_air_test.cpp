// Frames built by scapy, played into the air for a real card: each
// reaches the bound protocol as the 802.3 frame scapy builds for it, or is
// dropped and counted where it stops.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>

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

// Data frames from the access point to this card, FromDS, sequence numbers
// from `first`, each body LLC/SNAP, EtherType 0x88B5 and its own index in
// two bytes; 500 us apart at 11 Mb/s.
std::vector<machine::air::PcapRecord> Burst(const UCHAR* station, const UCHAR* bssid,
                                            unsigned first, unsigned count) {
  std::vector<machine::air::PcapRecord> records;
  for (unsigned i = 0; i < count; ++i) {
    machine::air::PcapRecord r;
    r.offsetUs = 500ull * i;
    r.rate = 22;
    const unsigned n = first + i;
    std::vector<uint8_t>& f = r.mpdu;
    f = {0x08, 0x02, 0, 0};
    f.insert(f.end(), station, station + 6);
    f.insert(f.end(), bssid, bssid + 6);
    const uint8_t source[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x42};
    f.insert(f.end(), source, source + 6);
    f.push_back(static_cast<uint8_t>(n << 4));
    f.push_back(static_cast<uint8_t>(n >> 4));
    const uint8_t snap[] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x88, 0xB5};
    f.insert(f.end(), snap, snap + sizeof snap);
    f.push_back(static_cast<uint8_t>(n >> 8));
    f.push_back(static_cast<uint8_t>(n));
    f.resize(f.size() + 60, 0x5A);
    records.push_back(std::move(r));
  }
  return records;
}

// The index a burst frame carries, from the 802.3 frame indicated (after
// the 14-byte Ethernet header).
unsigned IndexOf(const std::vector<uint8_t>& frame) {
  return frame.size() >= 16 ? unsigned(frame[14]) << 8 | frame[15] : ~0u;
}

// The duplicate cache holds the last 32 (sender, sequence) pairs and
// gives up the one recorded longest ago: after 33 frames the first is
// forgotten. A retried copy is dropped while its pair is held, and being
// recorded again makes its pair the newest, so the next new pair replaces
// the one after it instead.
TEST_F(RxAirTest, TheDuplicateCacheReplacesThePairRecordedLongestAgo) {
  AdapterContext* a = Adapter();
  Play(Burst(a->CurrentAddress, kBssid, 100, 33));
  ASSERT_EQ(protocol_.Take().size(), 33u);
  struct Retry {
    unsigned sequence;
    bool indicated;
    const char* why;
  };
  const Retry retries[] = {
      {101, false, "held: a duplicate, recorded again as the newest"},
      {100, true, "replaced by the 33rd frame; now replaces 102, the oldest"},
      {102, true, "replaced by the retry of 100"},
      {103, true, "replaced by the retry of 102"},
      {105, false, "still held"},
      {132, false, "the newest of the burst"},
  };
  for (const Retry& r : retries) {
    std::vector<machine::air::PcapRecord> copy = Burst(a->CurrentAddress, kBssid, r.sequence, 1);
    copy[0].mpdu[1] |= 0x08;  // Retry
    Play(copy);
    const std::vector<RecordingProtocol::Indication> got = protocol_.Take();
    ASSERT_EQ(got.size(), r.indicated ? 1u : 0u) << r.sequence << ": " << r.why;
    if (r.indicated) {
      EXPECT_EQ(IndexOf(got[0].bytes), r.sequence) << r.why;
    }
  }
}

// While the protocol holds every packet it gets, the free Rfds run out and
// the ring runs low: packets then go up with RESOURCES status and their
// Rfds come straight back to the ring, so the ring keeps buffers and every
// frame the chip took is indicated once. Once the protocol returns what it
// held, the ring is whole again and packets go up with SUCCESS.
TEST_F(RxAirTest, BurstThatDrainsTheRingGoesUpWithResourcesAndTheRingRecovers) {
  AdapterContext* a = Adapter();
  const ULONG rfds = a->NumRfd;
  const ULONG descriptors = a->NumRxDesc;
  ASSERT_GT(rfds, descriptors);
  const unsigned count = rfds + 40;
  protocol_.Keep(true);
  const uint64_t deliveredBefore = radio_->Rx().Counts().delivered;
  Play(Burst(a->CurrentAddress, kBssid, 1, count));
  std::vector<RecordingProtocol::Indication> got = protocol_.Take();

  const uint64_t delivered = radio_->Rx().Counts().delivered - deliveredBefore;
  EXPECT_EQ(radio_->Rx().Counts().ringFull, 0u) << "the chip found no buffer";
  ASSERT_EQ(got.size(), delivered) << "a frame the chip took was lost";
  std::vector<unsigned> seen(count + 1, 0);
  unsigned success = 0, resources = 0;
  for (const auto& i : got) {
    const unsigned index = IndexOf(i.bytes);
    ASSERT_GE(index, 1u);
    ASSERT_LE(index, count);
    ++seen[index];
    (i.status == NDIS_STATUS_SUCCESS ? success : resources) += 1;
    EXPECT_TRUE(i.status == NDIS_STATUS_SUCCESS || i.status == NDIS_STATUS_RESOURCES);
  }
  for (unsigned n = 1; n <= count; ++n) EXPECT_EQ(seen[n], 1u) << "frame " << n;
  EXPECT_GT(resources, 0u) << "the ring never ran low";
  const std::vector<PNDIS_PACKET> kept = protocol_.TakeKept();
  EXPECT_EQ(kept.size(), success);
  const auto lists = [a] {
    NdisAcquireSpinLock(&a->AdapterLock);
    const std::array<ULONG, 3> n = {a->RfdHeldList.Count, a->RfdRingList.Count, a->RfdFreeList.Count};
    NdisReleaseSpinLock(&a->AdapterLock);
    return n;
  };
  // Every Rfd in one place: held by the protocol (the SUCCESS ones), on
  // the ring (a few, the RESOURCES ones back among them) or free.
  std::array<ULONG, 3> n = lists();
  EXPECT_EQ(n[0], success);
  EXPECT_EQ(n[0] + n[1] + n[2], rfds) << "an Rfd is in no list or in two";
  EXPECT_LE(n[1], 4u);

  // The protocol gives back what it held: the ring is whole again and the
  // next burst goes up with SUCCESS only.
  protocol_.Keep(false);
  for (PNDIS_PACKET p : kept) kernel::ReturnPacket(miniport_, p);
  n = lists();
  EXPECT_EQ(n[0], 0u);
  EXPECT_EQ(n[1], descriptors);
  EXPECT_EQ(n[1] + n[2], rfds);
  Play(Burst(a->CurrentAddress, kBssid, count + 1, 20));
  got = protocol_.Take();
  ASSERT_EQ(got.size(), 20u);
  for (const auto& i : got) EXPECT_EQ(i.status, NDIS_STATUS_SUCCESS);
}

}  // namespace
}  // namespace miniport_testing
