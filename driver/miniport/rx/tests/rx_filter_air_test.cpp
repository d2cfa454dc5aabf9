// The receive filter and the statistics on the air. Each packet-filter
// value set by OID decides which scapy-built frames played into the air
// reach the bound protocol (the chip's address filter and multicast hash
// doing the work); and after traffic both ways the statistics OIDs answer
// what tshark counts on the capture.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <set>
#include <sstream>

#include "driver/miniport/tests/air_capture.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/rx_air_fixture.h"
#include "machine/air/peers/acking_peer.h"
#include "machine/air/testing/tshark_judge.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace miniport_testing {
namespace {

using machine::air::testing::TsharkFields;

constexpr NDIS_OID kDirected = 0x01, kMulticast = 0x02, kAllMulticast = 0x04, kBroadcast = 0x08,
                   kPromiscuous = 0x20;
const UCHAR kListed[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0xFB};

// The frames of filter_frames.py for this card: name -> 802.3 frame (hex).
struct FrameSet {
  std::string dir;
  std::map<std::string, std::string> frames;
  ~FrameSet() {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

void BuildFrames(const UCHAR* own, const UCHAR* sender, const UCHAR* bssid, bool fromDs, FrameSet& set) {
  char pattern[] = "/tmp/tamso-filter-frames-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  set.dir = pattern;
  const std::string command = std::string("/usr/bin/python3 ") + TAMSO_FILTER_FRAMES + " " + AddressText(own) +
                              " " + AddressText(sender) + " " + AddressText(bssid) + " " + (fromDs ? "1" : "0") +
                              " " + AddressText(kListed) + " " + set.dir;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(set.dir + "/cases.txt");
  std::string name, hex;
  while (in >> name >> hex) set.frames[name] = hex;
  ASSERT_EQ(set.frames.size(), 5u);
}

std::vector<machine::air::PcapRecord> Records(const FrameSet& set, const std::string& name) {
  std::vector<machine::air::PcapRecord> records;
  std::string error;
  EXPECT_TRUE(machine::air::ReadPcap(set.dir + "/" + name + ".pcap", false, records, error)) << error;
  return records;
}

// The packet filter and the multicast list are the protocol's own, set
// through its binding as a protocol sets them; with the contention-window
// control on (the default) the chip takes every address, and the filter
// the platform applies for the binding decides what reaches the protocol.
class FilterAirFixture : public RxAirFixture {
 protected:
  NDIS_STATUS SetUlong(NDIS_OID oid, ULONG value) {
    ULONG read = 0, needed = 0;
    return kernel::BindingSetInformation(binding_, oid, &value, sizeof value, &read, &needed);
  }
  NDIS_STATUS SetList(const UCHAR* addresses, ULONG count) {
    std::vector<UCHAR> list(addresses, addresses + 6 * count);
    ULONG read = 0, needed = 0;
    return kernel::BindingSetInformation(binding_, OID_802_3_MULTICAST_LIST, list.data(), 6 * count, &read,
                                         &needed);
  }
  ULONGLONG Statistic(NDIS_OID oid) {
    const OidAnswer a = Query(miniport_, oid, 8);
    EXPECT_EQ(a.status, NDIS_STATUS_SUCCESS) << std::hex << oid;
    ULONGLONG v = 0;
    std::memcpy(&v, a.bytes.data(), 8);
    return v;
  }
};

using ReceiveFilterAirTest = FilterAirFixture;

TEST_F(ReceiveFilterAirTest, EachFilterBitDecidesWhichFramesReachTheProtocol) {
  FrameSet set;
  BuildFrames(Adapter()->CurrentAddress, kBssid, kBssid, true, set);
  ASSERT_EQ(SetList(kListed, 1), NDIS_STATUS_SUCCESS);
  struct Case {
    ULONG filter;
    std::set<std::string> reach;
  } const cases[] = {
      {kDirected, {"directed"}},
      {kMulticast, {"listed"}},
      {kAllMulticast, {"listed", "unlisted"}},
      {kBroadcast, {"broadcast"}},
      {kDirected | kMulticast | kBroadcast, {"directed", "listed", "broadcast"}},
      {kDirected | kAllMulticast | kBroadcast, {"directed", "listed", "unlisted", "broadcast"}},
      {kPromiscuous, {"directed", "listed", "unlisted", "broadcast", "other"}},
      {0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("filter 0x" + std::to_string(c.filter));
    ASSERT_EQ(SetUlong(OID_GEN_CURRENT_PACKET_FILTER, c.filter), NDIS_STATUS_SUCCESS);
    for (const auto& [name, hex] : set.frames) {
      Play(Records(set, name));
      const std::vector<RecordingProtocol::Indication> got = protocol_.Take();
      if (c.reach.count(name) == 0) {
        EXPECT_TRUE(got.empty()) << name << " reached the protocol";
        continue;
      }
      ASSERT_EQ(got.size(), 1u) << name;
      EXPECT_EQ(Hex(got[0].bytes), hex) << name;
    }
  }
}

// An IBSS of the card and one station that acknowledges what is sent to
// it; a second individual address has nobody behind it.
class StatisticsAirTest : public FilterAirFixture {
 protected:
  // The contention-window control off: with it the chip takes every
  // address, and the driver counts as received the frames of other
  // addresses that the binding's filter then drops; the statistics are
  // the chip's own address filter at work.
  std::map<std::string, DWORD> Settings() const override { return {{"CWLimit8", 0}}; }

  static constexpr UCHAR kIbss[6] = {0x02, 0x1B, 0x55, 0x00, 0x00, 0x01};
  static constexpr UCHAR kPeer[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x61};
  static constexpr UCHAR kNobody[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x62};

  void SetUp() override {
    FilterAirFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!machine::air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    ASSERT_TRUE(CaptureAirForTest(medium_, capture_));
    peer_ = std::make_unique<machine::air::AckingPeer>(
        medium_, "peer", machine::air::MacAddress{kPeer[0], kPeer[1], kPeer[2], kPeer[3], kPeer[4], kPeer[5]},
        centreMhz_);
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    NdisMoveMemory(a->CurrentBssid, kIbss, 6);
    a->LinkUp = 0;
    a->IbssLinkUp = 1;
    a->NetworkType = 0;
    NdisReleaseSpinLock(&a->AdapterLock);
    NDIS_STATUS status;
    NdisAllocatePacketPool(&status, &packetPool_, 16, 0);
    NdisAllocateBufferPool(&status, &bufferPool_, 16);
  }
  void TearDown() override {
    kernel::Clock::Get().SleepFor(50 * kernel::Clock::kMillisecond);
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
    for (PNDIS_PACKET p : packets_) {
      PNDIS_BUFFER buffer = nullptr;
      for (NdisUnchainBufferAtFront(p, &buffer); buffer != nullptr; NdisUnchainBufferAtFront(p, &buffer)) {
        NdisFreeBuffer(buffer);
      }
      NdisFreePacket(p);
    }
    if (bufferPool_ != nullptr) NdisFreeBufferPool(bufferPool_);
    if (packetPool_ != nullptr) NdisFreePacketPool(packetPool_);
    peer_.reset();
    FilterAirFixture::TearDown();
  }

  // Sends an Ethernet II packet (EtherType 0x88B5) of `payload` bytes to
  // the destination and lets the air and the completion finish.
  void Send(const UCHAR* destination, UINT payload) {
    std::vector<UCHAR> bytes(destination, destination + 6);
    bytes.insert(bytes.end(), Adapter()->CurrentAddress, Adapter()->CurrentAddress + 6);
    bytes.push_back(0x88);
    bytes.push_back(0xB5);
    for (UINT i = 0; i < payload; ++i) bytes.push_back(static_cast<UCHAR>(i));
    frames_.push_back(std::move(bytes));
    std::vector<UCHAR>& data = frames_.back();
    NDIS_STATUS status;
    PNDIS_PACKET packet = nullptr;
    NdisAllocatePacket(&status, &packet, packetPool_);
    ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
    PNDIS_BUFFER buffer = nullptr;
    NdisAllocateBuffer(&status, &buffer, bufferPool_, data.data(), static_cast<UINT>(data.size()));
    NdisChainBufferAtBack(packet, buffer);
    packets_.push_back(packet);
    kernel::SendPackets(miniport_, &packet, 1);
    kernel::Clock::Get().SleepFor(30 * kernel::Clock::kMillisecond);
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
  }

  std::string capture_;
  std::unique_ptr<machine::air::AckingPeer> peer_;
  NDIS_HANDLE packetPool_ = nullptr;
  NDIS_HANDLE bufferPool_ = nullptr;
  std::vector<PNDIS_PACKET> packets_;
  std::list<std::vector<UCHAR>> frames_;
};

enum Kind { kDirectedKind, kMulticastKind, kBroadcastKind };
Kind KindOfAddress(const std::string& address) {
  if (address == "ff:ff:ff:ff:ff:ff") return kBroadcastKind;
  return (std::stoul(address.substr(0, 2), nullptr, 16) & 1) != 0 ? kMulticastKind : kDirectedKind;
}

struct Tally {
  ULONGLONG frames[3] = {}, bytes[3] = {}, good = 0, errors = 0;
};

TEST_F(StatisticsAirTest, StatisticsOidsAnswerWhatTheCaptureHolds) {
  // The counters grow from what they hold now (the start's survey sent
  // its probe requests before the capture began).
  const NDIS_OID counters[] = {OID_GEN_XMIT_OK, OID_GEN_XMIT_ERROR, OID_GEN_DIRECTED_FRAMES_XMIT,
                               OID_GEN_DIRECTED_BYTES_XMIT, OID_GEN_MULTICAST_FRAMES_XMIT,
                               OID_GEN_MULTICAST_BYTES_XMIT, OID_GEN_BROADCAST_FRAMES_XMIT,
                               OID_GEN_BROADCAST_BYTES_XMIT, OID_GEN_RCV_OK, OID_GEN_DIRECTED_FRAMES_RCV,
                               OID_GEN_DIRECTED_BYTES_RCV, OID_GEN_MULTICAST_FRAMES_RCV,
                               OID_GEN_MULTICAST_BYTES_RCV, OID_GEN_BROADCAST_FRAMES_RCV,
                               OID_GEN_BROADCAST_BYTES_RCV, OID_GEN_RCV_ERROR};
  std::map<NDIS_OID, ULONGLONG> before;
  for (NDIS_OID oid : counters) before[oid] = Statistic(oid);
  const auto grown = [&](NDIS_OID oid) { return Statistic(oid) - before.at(oid); };
  ASSERT_EQ(SetList(kListed, 1), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(SetUlong(OID_GEN_CURRENT_PACKET_FILTER, kDirected | kMulticast | kBroadcast), NDIS_STATUS_SUCCESS);
  const UCHAR broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const UCHAR otherGroup[6] = {0x01, 0x00, 0x5E, 0x01, 0x02, 0x03};
  Send(kPeer, 46);
  Send(kPeer, 700);
  Send(kPeer, 1500);
  Send(kListed, 90);
  Send(otherGroup, 200);
  Send(broadcast, 300);
  Send(kNobody, 100);  // no acknowledgement: retried to the limit, failed

  FrameSet set;
  BuildFrames(Adapter()->CurrentAddress, kPeer, kIbss, false, set);
  for (const char* name : {"directed", "listed", "broadcast", "unlisted", "other"}) Play(Records(set, name));
  kernel::Clock::Get().SleepFor(20 * kernel::Clock::kMillisecond);

  // The judge: tshark's view of every frame on the air, in air order.
  const std::string own = AddressText(Adapter()->CurrentAddress);
  const auto rows = TsharkFields(capture_, {"wlan.fc.type_subtype", "wlan.sa", "wlan.da", "wlan.ra", "wlan.seq",
                                            "data.len"});
  Tally tx, rx;
  std::map<std::string, bool> acked;  // per sequence number of the card's data frames
  std::map<std::string, std::pair<Kind, ULONGLONG>> sent;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    ASSERT_EQ(r.size(), 6u);
    if (r[0] != "0x0020") continue;
    const Kind kind = KindOfAddress(r[2]);
    const ULONGLONG length = std::stoull(r[5]);
    if (r[1] == own) {
      // The body the card sent: the LLC/SNAP header and the data.
      sent[r[4]] = {kind, 8 + length};
      const bool ackFollows = i + 1 < rows.size() && rows[i + 1][0] == "0x001d" && rows[i + 1][3] == own;
      acked[r[4]] = acked[r[4]] || ackFollows;
    } else if (r[2] == own || r[2] == AddressText(kListed) || kind == kBroadcastKind) {
      // Frames the filter lets in, counted as the 802.3 frames they become.
      rx.frames[kind] += 1;
      rx.bytes[kind] += 14 + length;
      rx.good += 1;
    }
  }
  for (const auto& [sequence, what] : sent) {
    // Group frames are not acknowledged; an individual one is good when acknowledged.
    if (what.first != kDirectedKind || acked[sequence]) {
      tx.frames[what.first] += 1;
      tx.bytes[what.first] += what.second;
      tx.good += 1;
    } else {
      tx.errors += 1;
    }
  }
  ASSERT_EQ(sent.size(), 7u) << "a packet did not reach the air";
  ASSERT_EQ(tx.errors, 1u);
  ASSERT_EQ(rx.good, 3u);

  EXPECT_EQ(grown(OID_GEN_XMIT_OK), tx.good);
  EXPECT_EQ(grown(OID_GEN_XMIT_ERROR), tx.errors);
  EXPECT_EQ(grown(OID_GEN_DIRECTED_FRAMES_XMIT), tx.frames[kDirectedKind]);
  EXPECT_EQ(grown(OID_GEN_DIRECTED_BYTES_XMIT), tx.bytes[kDirectedKind]);
  EXPECT_EQ(grown(OID_GEN_MULTICAST_FRAMES_XMIT), tx.frames[kMulticastKind]);
  EXPECT_EQ(grown(OID_GEN_MULTICAST_BYTES_XMIT), tx.bytes[kMulticastKind]);
  EXPECT_EQ(grown(OID_GEN_BROADCAST_FRAMES_XMIT), tx.frames[kBroadcastKind]);
  EXPECT_EQ(grown(OID_GEN_BROADCAST_BYTES_XMIT), tx.bytes[kBroadcastKind]);
  EXPECT_EQ(grown(OID_GEN_RCV_OK), rx.good);
  EXPECT_EQ(grown(OID_GEN_DIRECTED_FRAMES_RCV), rx.frames[kDirectedKind]);
  EXPECT_EQ(grown(OID_GEN_DIRECTED_BYTES_RCV), rx.bytes[kDirectedKind]);
  EXPECT_EQ(grown(OID_GEN_MULTICAST_FRAMES_RCV), rx.frames[kMulticastKind]);
  EXPECT_EQ(grown(OID_GEN_MULTICAST_BYTES_RCV), rx.bytes[kMulticastKind]);
  EXPECT_EQ(grown(OID_GEN_BROADCAST_FRAMES_RCV), rx.frames[kBroadcastKind]);
  EXPECT_EQ(grown(OID_GEN_BROADCAST_BYTES_RCV), rx.bytes[kBroadcastKind]);
  EXPECT_EQ(grown(OID_GEN_RCV_ERROR), 0u);
  EXPECT_EQ(protocol_.Take().size(), 3u);
}

}  // namespace
}  // namespace miniport_testing
