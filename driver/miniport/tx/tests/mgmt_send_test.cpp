// Management frames sent through the driver on a started card reach the air
// as tshark decodes them: a broadcast probe request with Duration 0, a
// unicast authentication with SIFS plus the ACK time (long preamble), a
// PS-Poll whose Duration field keeps its AID, each numbered in turn and
// at the management rate; frames that find the normal ring full wait and
// go out in order after the completions; a frame built while the radio or
// the RF is off is never sent. Every buffer comes back to the free list.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "driver/miniport/tests/tx_air_fixture.h"
#include "driver/miniport/tx/mgmt_send.h"

namespace miniport_testing {
namespace {

using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

class MgmtSendTest : public TxAirFixture {
 protected:
  // The frame's bytes: frame control, a Duration field, address 1, the
  // station's address, address 3 (BSSID), sequence control, body.
  std::vector<UCHAR> Frame(UCHAR type, const UCHAR* address1, const UCHAR* bssid,
                           const std::vector<UCHAR>& body) {
    std::vector<UCHAR> f = {type, 0x00, 0x00, 0x00};
    f.insert(f.end(), address1, address1 + 6);
    f.insert(f.end(), Adapter()->CurrentAddress, Adapter()->CurrentAddress + 6);
    f.insert(f.end(), bssid, bssid + 6);
    f.push_back(0);
    f.push_back(0);
    f.insert(f.end(), body.begin(), body.end());
    return f;
  }
  // Hands the bytes to the send path in a buffer of the pool.
  void Send(const std::vector<UCHAR>& bytes) {
    AdapterContext* a = Adapter();
    MgmtFrameBuffer* buffer = MpTakeFrameBuffer(a);
    ASSERT_NE(buffer, nullptr);
    buffer->View = {buffer->Virtual, 0};
    MpAppendToBuffer(&buffer->View, bytes.data(), static_cast<ULONG>(bytes.size()));
    EXPECT_TRUE(MpSendManagementFrame(a, buffer));
  }
  void UseManagementRate1Mbps() {
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    a->ManagementRate = 2;
    a->NewerRevision = 1;
    NdisReleaseSpinLock(&a->AdapterLock);
  }
  USHORT NextSequence() { return Adapter()->TxPath.SequenceNumber; }
};

const UCHAR kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Authentication body: open system, transaction 1, status 0.
const std::vector<UCHAR> kAuthBody = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00};

TEST_F(MgmtSendTest, FramesLeaveWithTheirDurationSequenceAndRate) {
  UseManagementRate1Mbps();
  const ULONG freeBefore = FreeBuffers();
  // The counters hold the start's survey already.
  const TxRingCounters countedBefore = Adapter()->TxPath.NormalRing;
  const USHORT sequence = NextSequence();
  const std::vector<UCHAR> probeBody = {0x00, 0x04, 't', 'a', 'm', 'o', 0x01, 0x04, 0x02, 0x04, 0x0B, 0x16};
  Send(Frame(0x40, kBroadcast, kBroadcast, probeBody));
  Settle();
  Send(Frame(0xB0, kBssid, kBssid, kAuthBody));
  Settle();
  // PS-Poll: frame control (Power Management set), AID 1 with its two top
  // bits, BSSID, transmitter address.
  std::vector<UCHAR> psPoll = {0xA4, 0x10, 0x01, 0xC0};
  psPoll.insert(psPoll.end(), kBssid, kBssid + 6);
  psPoll.insert(psPoll.end(), Adapter()->CurrentAddress, Adapter()->CurrentAddress + 6);
  Send(psPoll);
  Settle(200000);

  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{}) << capture_;
  const auto rows = TsharkFields(capture_,
                                 {"wlan.fc.type_subtype", "wlan.ra", "wlan.duration", "wlan.seq",
                                  "wlan.frag", "radiotap.datarate", "radiotap.flags.preamble", "wlan.aid"},
                                 "wlan.ta == " + AddressText(Adapter()->CurrentAddress));
  ASSERT_GE(rows.size(), 3u) << capture_;
  // Probe request: broadcast, no NAV.
  EXPECT_EQ(rows[0][0], "0x0004");
  EXPECT_EQ(rows[0][1], "ff:ff:ff:ff:ff:ff");
  EXPECT_EQ(rows[0][2], "0");
  EXPECT_EQ(rows[0][3], std::to_string(sequence));
  EXPECT_EQ(rows[0][4], "0");
  // Authentication to the AP: SIFS 10 us + an ACK at 1 Mb/s with the long
  // preamble (192 us + 112 us).
  EXPECT_EQ(rows[1][0], "0x000b");
  EXPECT_EQ(rows[1][1], AddressText(kBssid));
  EXPECT_EQ(rows[1][2], "314");
  EXPECT_EQ(rows[1][3], std::to_string(static_cast<USHORT>(sequence + 1)));
  EXPECT_EQ(rows[1][4], "0");
  // PS-Poll: the AID stays; the AP does not acknowledge it, so it is
  // retried, always with the same AID.
  for (size_t i = 2; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], "0x001a");
    EXPECT_EQ(rows[i][7], "1");
  }
  for (const auto& row : rows) {
    EXPECT_EQ(row[5], "1") << "management rate";
    EXPECT_EQ(row[6], "0") << "long preamble";
  }

  const TxRingCounters& normal = Adapter()->TxPath.NormalRing;
  EXPECT_EQ(normal.SuccessFrames - countedBefore.SuccessFrames, 2u);
  EXPECT_EQ(normal.FailedFrames - countedBefore.FailedFrames, 1u);
  EXPECT_EQ(FreeBuffers(), freeBefore);
  EXPECT_EQ(Adapter()->TxNormalQueue.TcbsInUse, 0);
  EXPECT_EQ(Adapter()->TxNormalQueue.FreeDescriptors, Adapter()->TxNormalQueue.NumDescriptors);
}

class MgmtSendSmallRingTest : public MgmtSendTest {
 protected:
  // Four Tcbs and four descriptors: one frame at a time fits.
  std::map<std::string, DWORD> Settings() const override {
    return {{"NumNormalTcb", 4}, {"NumTxNormalDesc", 4}};
  }
};

TEST_F(MgmtSendSmallRingTest, FramesThatFindTheRingFullWaitAndLeaveInOrder) {
  UseManagementRate1Mbps();
  const ULONG freeBefore = FreeBuffers();
  const USHORT sequence = NextSequence();
  const auto sentBefore = Adapter()->TxPath.NormalRing.SuccessFrames;  // the start's survey
  constexpr UCHAR kFrames = 5;
  for (UCHAR i = 0; i < kFrames; ++i) {
    // The transaction number tells the frames apart.
    std::vector<UCHAR> body = kAuthBody;
    body[2] = static_cast<UCHAR>(i + 1);
    Send(Frame(0xB0, kBssid, kBssid, body));
  }
  EXPECT_NE(Adapter()->TxPath.MgmtPending.Head, nullptr) << "the ring takes one frame at a time";
  Settle(300000);

  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{}) << capture_;
  const auto rows = TsharkFields(capture_, {"wlan.fixed.auth_seq", "wlan.seq", "wlan.fc.retry"},
                                 "wlan.fc.type_subtype == 0x000b");
  ASSERT_EQ(rows.size(), kFrames) << capture_;
  for (UCHAR i = 0; i < kFrames; ++i) {
    EXPECT_EQ(rows[i][0], "0x" + std::string(3, '0') + std::to_string(i + 1)) << i;
    EXPECT_EQ(rows[i][1], std::to_string(static_cast<USHORT>(sequence + i))) << i;
    EXPECT_EQ(rows[i][2], "0") << i;
  }
  EXPECT_EQ(Adapter()->TxPath.MgmtPending.Head, nullptr);
  EXPECT_EQ(Adapter()->TxPath.NormalRing.SuccessFrames - sentBefore, kFrames);
  EXPECT_EQ(FreeBuffers(), freeBefore);
}

TEST_F(MgmtSendTest, AFrameBuiltWhileTheRadioOrTheRfIsOffIsNeverSent) {
  struct Case {
    const char* name;
    UCHAR radioOff;
    RfPowerStateValue rf;
  };
  const Case cases[] = {{"radio off", 1, RfOn}, {"RF off", 0, RfOff}};
  const ULONG freeBefore = FreeBuffers();
  AdapterContext* a = Adapter();
  for (const Case& c : cases) {
    NdisAcquireSpinLock(&a->AdapterLock);
    const UCHAR radioOff = a->RadioOff;
    const RfPowerStateValue rf = a->RfPowerState;
    a->RadioOff = c.radioOff;
    a->RfPowerState = c.rf;
    NdisReleaseSpinLock(&a->AdapterLock);
    Send(Frame(0xB0, kBssid, kBssid, kAuthBody));
    EXPECT_EQ(FreeBuffers(), freeBefore) << c.name << ": the buffer is back at once";
    EXPECT_EQ(a->TxNormalQueue.TcbsInUse, 0) << c.name;
    Settle();
    NdisAcquireSpinLock(&a->AdapterLock);
    a->RadioOff = radioOff;
    a->RfPowerState = rf;
    NdisReleaseSpinLock(&a->AdapterLock);
  }
  EXPECT_TRUE(TsharkFields(capture_, {"frame.number"}).empty()) << capture_;
  EXPECT_EQ(a->TxPath.MgmtPending.Head, nullptr);
}

}  // namespace
}  // namespace miniport_testing
