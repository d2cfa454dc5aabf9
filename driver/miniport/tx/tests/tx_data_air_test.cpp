// Data packets handed to the send handler of a started card reach the air
// as 802.11 data frames that tshark dissects cleanly: to the access point
// (ToDS, address 1 the BSSID, address 3 the packet's destination), with the
// RFC 1042 or the bridge-tunnel LLC/SNAP header before the packet's
// EtherType, the packet's bytes as the body, each completed once; and with
// a small fragmentation threshold as fragments with their numbers, More
// Fragments bits and NAVs, which tshark reassembles into the packet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "driver/miniport/tests/tx_air_fixture.h"
#include "driver/miniport/tx/tx_path.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace miniport_testing {
namespace {

using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

const UCHAR kDestination[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

class TxDataAirTest : public TxAirFixture {
 protected:
  void SetUp() override {
    TxAirFixture::SetUp();
    if (IsSkipped()) return;
    NDIS_STATUS status;
    NdisAllocatePacketPool(&status, &packetPool_, 16, 0);
    NdisAllocateBufferPool(&status, &bufferPool_, 32);
  }
  void TearDown() override {
    Settle();
    for (PNDIS_PACKET p : packets_) {
      PNDIS_BUFFER buffer = nullptr;
      for (NdisUnchainBufferAtFront(p, &buffer); buffer != nullptr; NdisUnchainBufferAtFront(p, &buffer)) {
        NdisFreeBuffer(buffer);
      }
      NdisFreePacket(p);
    }
    if (bufferPool_ != nullptr) NdisFreeBufferPool(bufferPool_);
    if (packetPool_ != nullptr) NdisFreePacketPool(packetPool_);
    TxAirFixture::TearDown();
  }

  // An Ethernet II packet from the station to kDestination with the
  // EtherType and payload given, in two buffers.
  PNDIS_PACKET Packet(USHORT etherType, const std::vector<UCHAR>& payload) {
    return Packet(etherType, payload, {20});
  }
  // The same, its buffers ending at the offsets `splits` (ascending) and
  // at the frame's end.
  PNDIS_PACKET Packet(USHORT etherType, const std::vector<UCHAR>& payload, const std::vector<UINT>& splits) {
    std::vector<UCHAR> bytes(kDestination, kDestination + 6);
    bytes.insert(bytes.end(), Adapter()->CurrentAddress, Adapter()->CurrentAddress + 6);
    bytes.push_back(static_cast<UCHAR>(etherType >> 8));
    bytes.push_back(static_cast<UCHAR>(etherType));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    frames_.push_back(bytes);
    std::vector<UCHAR>& data = frames_.back();
    NDIS_STATUS status;
    PNDIS_PACKET packet = nullptr;
    NdisAllocatePacket(&status, &packet, packetPool_);
    EXPECT_EQ(status, NDIS_STATUS_SUCCESS);
    UINT from = 0;
    std::vector<UINT> ends = splits;
    ends.push_back(static_cast<UINT>(data.size()));
    for (UINT end : ends) {
      PNDIS_BUFFER buffer = nullptr;
      NdisAllocateBuffer(&status, &buffer, bufferPool_, data.data() + from, end - from);
      NdisChainBufferAtBack(packet, buffer);
      from = end;
    }
    packets_.push_back(packet);
    return packet;
  }
  // Bytes counting up from `seed`.
  static std::vector<UCHAR> Counting(UINT n, UCHAR seed) {
    std::vector<UCHAR> out;
    for (UINT i = 0; i < n; ++i) out.push_back(static_cast<UCHAR>(seed + i));
    return out;
  }
  // An IPv4 packet of `total` bytes (protocol 253, experimental).
  static std::vector<UCHAR> Ipv4(UINT total) {
    std::vector<UCHAR> p = {0x45, 0x00, static_cast<UCHAR>(total >> 8), static_cast<UCHAR>(total), 0, 0, 0x40, 0,
                            64, 253, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2};
    const std::vector<UCHAR> rest = Counting(total - 20, 9);
    p.insert(p.end(), rest.begin(), rest.end());
    return p;
  }
  // An IPX packet: checksum FFFF, length, transport control, type, the two
  // network/node/socket addresses, then data.
  static std::vector<UCHAR> Ipx(UINT total) {
    std::vector<UCHAR> p = {0xFF, 0xFF, static_cast<UCHAR>(total >> 8), static_cast<UCHAR>(total), 0, 4};
    const UCHAR address[12] = {0, 0, 0, 1, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x40, 0x00};
    p.insert(p.end(), address, address + 12);
    p.insert(p.end(), address, address + 12);
    const std::vector<UCHAR> rest = Counting(total - 30, 5);
    p.insert(p.end(), rest.begin(), rest.end());
    return p;
  }
  // An AARP request (Ethernet hardware, AppleTalk protocol).
  std::vector<UCHAR> Aarp() {
    std::vector<UCHAR> p = {0x00, 0x01, 0x80, 0x9B, 6, 4, 0x00, 0x01};
    p.insert(p.end(), Adapter()->CurrentAddress, Adapter()->CurrentAddress + 6);
    const UCHAR rest[] = {0, 0, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x12, 0x56};
    p.insert(p.end(), rest, rest + sizeof rest);
    return p;
  }
  static std::string Hex(const UCHAR* p, size_t n) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(two, sizeof two, "%02x", p[i]);
      out += two;
    }
    return out;
  }

  NDIS_HANDLE packetPool_ = nullptr;
  NDIS_HANDLE bufferPool_ = nullptr;
  std::list<std::vector<UCHAR>> frames_;
  std::vector<PNDIS_PACKET> packets_;
};

TEST_F(TxDataAirTest, PacketsLeaveAsDataFramesToTheAccessPointWithTheirLlcSnapHeader) {
  struct Case {
    const char* name;
    USHORT etherType;
    std::vector<UCHAR> payload;
    const char* oui;
    bool data;  // tshark shows the body as data (not dissected further)
  };
  const Case cases[] = {
      {"small, local EtherType", 0x88B5, Counting(46, 1), "0", true},
      {"IPX takes the bridge tunnel", 0x8137, Ipx(100), "248", false},
      {"AARP takes the bridge tunnel", 0x80F3, Aarp(), "248", false},
      {"1,500 bytes of IPv4", 0x0800, Ipv4(1500), "0", false},
      {"1,500 bytes, local EtherType", 0x88B5, Counting(1500, 7), "0", true},
  };
  std::vector<PNDIS_PACKET> sent;
  for (const Case& c : cases) {
    PNDIS_PACKET p = Packet(c.etherType, c.payload);
    kernel::SendPackets(miniport_, &p, 1);
    sent.push_back(p);
    Settle();
  }
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{}) << capture_;
  const auto rows = TsharkFields(capture_,
                                 {"wlan.fc.tods", "wlan.fc.fromds", "wlan.ra", "wlan.ta", "wlan.da", "llc.oui",
                                  "llc.type", "data.data", "wlan.fc.retry"},
                                 "wlan.fc.type_subtype == 0x0020");
  ASSERT_EQ(rows.size(), std::size(cases)) << capture_;
  auto frame = frames_.begin();
  for (size_t i = 0; i < rows.size(); ++i, ++frame) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(rows[i][0], "1");
    EXPECT_EQ(rows[i][1], "0");
    EXPECT_EQ(rows[i][2], AddressText(kBssid));
    EXPECT_EQ(rows[i][3], AddressText(Adapter()->CurrentAddress));
    EXPECT_EQ(rows[i][4], AddressText(kDestination));
    EXPECT_EQ(rows[i][5], cases[i].oui);
    char type[8];
    std::snprintf(type, sizeof type, "0x%04x", cases[i].etherType);
    EXPECT_EQ(rows[i][6], type);
    // The body after the LLC/SNAP header is the packet after its EtherType.
    if (cases[i].data) {
      EXPECT_EQ(rows[i][7], Hex(frame->data() + 14, frame->size() - 14));
    }
    EXPECT_EQ(rows[i][8], "0") << "acknowledged the first time";
  }
  const auto completions = protocol_.Completions();
  ASSERT_EQ(completions.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(completions[i].first, sent[i]);
    EXPECT_EQ(completions[i].second, NDIS_STATUS_SUCCESS);
  }
  EXPECT_EQ(Adapter()->TxLowQueue.TcbsInUse, 0);
  EXPECT_EQ(Adapter()->TxLowQueue.FreeDescriptors, Adapter()->TxLowQueue.NumDescriptors);
}

// NDIS hands the card's packets over with their scatter-gather lists (the
// card set up scatter-gather DMA): a packet whose every element the chip
// can fetch goes out from its own buffers and is completed once its frame
// has been sent; one with an element shorter than 5 bytes is copied into
// a buffer of the card's and completed at once, its data no longer
// needed. Both reach the air intact.
TEST_F(TxDataAirTest, APacketWithAnElementTooShortForTheChipIsCopiedTheOthersGoFromTheirOwnBuffers) {
  struct Case {
    const char* why;
    std::vector<UINT> splits;  // buffer ends within the 14 + 60 bytes
    bool copied;
  } const cases[] = {
      {"header and body, every element long enough", {20}, false},
      {"a 5-byte element in the middle", {20, 25}, false},
      {"a 4-byte element in the middle", {20, 24}, true},
      {"a 4-byte last element", {70}, true},
  };
  std::vector<PNDIS_PACKET> sent;
  std::vector<std::string> bodies;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<UCHAR> payload = Counting(60, static_cast<UCHAR>(sent.size() * 40 + 3));
    PNDIS_PACKET p = Packet(0x88B5, payload, c.splits);
    ASSERT_TRUE(SendOneAndSettle(p, c.copied));
    EXPECT_EQ(protocol_.Completions().back().second, NDIS_STATUS_SUCCESS);
    sent.push_back(p);
    bodies.push_back(Hex(payload.data(), payload.size()));
  }
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{}) << capture_;
  const auto rows = TsharkFields(capture_, {"data.data"}, "wlan.fc.type_subtype == 0x0020 && wlan.fc.retry == 0");
  ASSERT_EQ(rows.size(), std::size(cases)) << capture_;
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][0], bodies[i]) << cases[i].why;
}

class TxFragmentAirTest : public TxDataAirTest {
 protected:
  std::map<std::string, DWORD> Settings() const override { return {{"FragThresh", 256}}; }
};

TEST_F(TxFragmentAirTest, APacketOverTheThresholdLeavesInFragmentsThatReassembleIntoIt) {
  const USHORT sequence = Adapter()->TxPath.SequenceNumber;
  PNDIS_PACKET p = Packet(0x88B5, Counting(1500, 3));  // local experimental EtherType: the body stays data
  kernel::SendPackets(miniport_, &p, 1);
  Settle(200000);

  EXPECT_EQ(TsharkProblems(capture_, {"wlan.defragment:TRUE"}), std::vector<std::string>{}) << capture_;
  const auto rows = TsharkFields(capture_, {"wlan.frag", "wlan.fc.frag", "wlan.seq", "wlan.duration",
                                             "radiotap.datarate", "radiotap.flags.preamble", "frame.len"},
                                 "wlan.fc.type_subtype == 0x0020", {"wlan.defragment:FALSE"});
  // Body 1,508 bytes, 228 per fragment: six full fragments and 140 bytes.
  ASSERT_EQ(rows.size(), 7u) << capture_;
  // The standard's DSSS/CCK air time with the long preamble: 192 us and
  // the bits at the rate; the NAV of a fragment covers the ACK, the next
  // fragment and its ACK with three SIFS, the last fragment's only its ACK.
  const double mbps = std::stod(rows[0][4]);
  ASSERT_EQ(rows[0][5], "0") << "long preamble";
  auto airUs = [mbps](int bytes) { return 192 + static_cast<int>(std::ceil(bytes * 8 / mbps)); };
  const int ack = airUs(14);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i][0], std::to_string(i));
    EXPECT_EQ(rows[i][1], i + 1 < rows.size() ? "1" : "0");
    EXPECT_EQ(rows[i][2], std::to_string(Adapter()->NewerRevision ? sequence : 0));
  }
  // Frame lengths on the air: tshark's frame.len includes the radiotap
  // header; the 802.11 frame with FCS is 24 + body + 4 bytes.
  const int radiotap = std::stoi(rows[6][6]) - (24 + 140 + 4);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int expected = i + 1 < rows.size()
                             ? airUs(std::stoi(rows[i + 1][6]) - radiotap) + 3 * 10 + 2 * ack
                             : 10 + ack;
    EXPECT_EQ(std::stoi(rows[i][3]), expected) << "NAV of fragment " << i;
    if (i + 1 < rows.size()) {
      EXPECT_EQ(std::stoi(rows[i][6]) - radiotap, 24 + 228 + 4);
    }
  }
  const auto whole = TsharkFields(capture_, {"data.data"}, "wlan.fc.type_subtype == 0x0020 && llc",
                                  {"wlan.defragment:TRUE"});
  ASSERT_EQ(whole.size(), 1u) << capture_;
  EXPECT_EQ(whole[0][0], Hex(frames_.front().data() + 14, frames_.front().size() - 14));
  ASSERT_EQ(protocol_.Completions().size(), 1u);
  EXPECT_EQ(protocol_.Completions()[0].second, NDIS_STATUS_SUCCESS);
}

// An access point that stops acknowledging: the frame is sent again with
// the Retry bit as often as the per-frame retry limit allows, then failed
// and counted as a transmit error.
class TxRetryAirTest : public TxDataAirTest {
 protected:
  std::map<std::string, DWORD> Settings() const override {
    return {{"PacketControlRL", 1}, {"ShortRetryLimit", 3}};
  }
};

TEST_F(TxRetryAirTest, AnUnacknowledgedFrameIsRetriedToTheLimitAndCountedAsAnError) {
  ULONG written = 0, needed = 0;
  const auto counter = [&](NDIS_OID oid) {
    ULONGLONG value = 0;
    EXPECT_EQ(kernel::QueryInformation(miniport_, oid, &value, 8, &written, &needed), NDIS_STATUS_SUCCESS);
    return value;
  };
  // The counters grow from what the start's survey left in them.
  const ULONGLONG errorsBefore = counter(OID_GEN_XMIT_ERROR);
  const ULONGLONG goodBefore = counter(OID_GEN_XMIT_OK);
  ap_->SetAcknowledging(false);
  PNDIS_PACKET p = Packet(0x88B5, Counting(100, 1));
  kernel::SendPackets(miniport_, &p, 1);
  Settle(100000);

  const auto rows = TsharkFields(capture_, {"wlan.seq", "wlan.fc.retry"}, "wlan.fc.type_subtype == 0x0020");
  ASSERT_EQ(rows.size(), 4u) << "the first try and three retries; " << capture_;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], rows[0][0]) << "one frame sent again";
    EXPECT_EQ(rows[i][1], i == 0 ? "0" : "1") << i;
  }
  EXPECT_TRUE(TsharkFields(capture_, {"wlan.ra"}, "wlan.fc.type_subtype == 0x001d").empty());
  ASSERT_EQ(protocol_.Completions().size(), 1u);
  EXPECT_EQ(protocol_.Completions()[0].first, p);
  EXPECT_EQ(counter(OID_GEN_XMIT_ERROR) - errorsBefore, 1u);
  EXPECT_EQ(counter(OID_GEN_XMIT_OK) - goodBefore, 0u);
  EXPECT_EQ(Adapter()->TxLowQueue.FreeDescriptors, Adapter()->TxLowQueue.NumDescriptors);
}

// A ring of four descriptors filled by packets that are never
// acknowledged (each keeps the chip busy through its retries), more
// waiting behind it: halting, or the card's removal and then the halt,
// completes every packet exactly once and leaves nothing waiting.
class TxFullRingAirTest : public TxDataAirTest {
 protected:
  std::map<std::string, DWORD> Settings() const override { return {{"NumTxLowDesc", 4}}; }
};

TEST_F(TxFullRingAirTest, HaltOrRemovalWithAFullRingCompletesEveryPacketOnce) {
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "card removed, then halted" : "halted");
    if (removed) {
      // A fresh card and driver instance for the second run.
      Stop();
      PlugCard();
      ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
      kernel::BindProtocol(miniport_, &protocol_);
      AdapterContext* a = Adapter();
      NdisAcquireSpinLock(&a->AdapterLock);
      NdisMoveMemory(a->CurrentBssid, kBssid, 6);
      a->LinkUp = 1;
      a->NoNetwork = 0;
      a->MacStarted = 1;
      a->MediaStatus = NDIS_STATUS_MEDIA_CONNECT;
      NdisReleaseSpinLock(&a->AdapterLock);
    }
    ap_->SetAcknowledging(false);
    const size_t before = protocol_.Completions().size();
    std::vector<PNDIS_PACKET> sent;
    for (int i = 0; i < 7; ++i) sent.push_back(Packet(0x88B5, Counting(200, static_cast<UCHAR>(i))));
    kernel::SendPackets(miniport_, sent.data(), static_cast<UINT>(sent.size()));
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    const ULONG waiting = a->WaitingSendCount;
    const LONG posted = a->TxLowQueue.TcbsInUse;
    NdisReleaseSpinLock(&a->AdapterLock);
    ASSERT_GT(waiting, 0u) << "the ring did not fill";
    ASSERT_GT(posted, 0);
    if (removed) {
      bus_->SurpriseRemove(kSlot);
      kernel::PnPEventNotify(miniport_, NdisDevicePnPEventSurpriseRemoved);
    }
    Halt();
    Settle();
    const auto completions = protocol_.Completions();
    ASSERT_EQ(completions.size() - before, sent.size());
    std::map<PNDIS_PACKET, int> seen;
    for (size_t i = before; i < completions.size(); ++i) seen[completions[i].first] += 1;
    for (PNDIS_PACKET p : sent) EXPECT_EQ(seen[p], 1) << "a packet not completed once";
  }
}

}  // namespace
}  // namespace miniport_testing
