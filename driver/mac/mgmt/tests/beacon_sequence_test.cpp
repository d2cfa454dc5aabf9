// The beacon interrupt's sequence stamp: the beacon the beacon ring's
// descriptor points at gets consecutive sequence numbers in bits 4-15 of
// its sequence-control field with its fragment nibble kept; the other
// beacon buffer is left alone, and nothing is stamped while the ring holds
// no beacon.
#include <gtest/gtest.h>

#include <array>

#include "driver/hal/tx/tx_control.h"
#include "driver/miniport/core/adapter.h"
#include "platform/kernel/tests/checked_environment.h"

namespace {

constexpr ULONG kFrameLength = 60;

class BeaconSequenceTest : public kernel::testing::CheckedEnvironment {
 protected:
  void SetUp() override {
    CheckedEnvironment::SetUp();
    ASSERT_EQ(MpAllocateAdapter(&adapter_), NDIS_STATUS_SUCCESS);
    for (ULONG i = 0; i < kBeaconBuffers; ++i) {
      frames_[i].fill(0xEE);
      frames_[i][22] = 0x35;  // sequence 0x003 << 4 | fragment 5
      frames_[i][23] = 0x00;
      buffers_[i] = {};
      buffers_[i].Virtual = frames_[i].data();
      buffers_[i].Size = static_cast<ULONG>(frames_[i].size());
      buffers_[i].Physical.QuadPart = 0x00400000 + 0x1000 * i;
    }
    adapter_->BeaconBuffers = buffers_.data();
    adapter_->BeaconRing.Start = &descriptor_;
  }
  void TearDown() override {
    adapter_->BeaconBuffers = nullptr;
    adapter_->BeaconRing.Start = nullptr;
    MpFreeAdapter(adapter_);
    CheckedEnvironment::TearDown();
  }
  USHORT Sequence(ULONG buffer) const { return static_cast<USHORT>(frames_[buffer][22] | frames_[buffer][23] << 8); }

  AdapterContext* adapter_ = nullptr;
  TxDescriptor descriptor_{};
  std::array<BeaconBuffer, kBeaconBuffers> buffers_{};
  std::array<std::array<UCHAR, 128>, kBeaconBuffers> frames_{};
};

TEST_F(BeaconSequenceTest, TheQueuedBeaconTakesConsecutiveSequenceNumbers) {
  descriptor_.Control = 0x80000000u | 0x30000000u | kFrameLength;
  descriptor_.BufferAddress = buffers_[1].Physical.u.LowPart;
  adapter_->TxPath.SequenceNumber = 4095;  // the stamp wraps to 0 after it

  HalStampBeaconSequence(adapter_);
  const USHORT first = Sequence(1);
  EXPECT_EQ(first & 0x000F, 0x5) << "the fragment nibble is kept";
  HalStampBeaconSequence(adapter_);
  const USHORT second = Sequence(1);
  EXPECT_EQ(second & 0x000F, 0x5);
  EXPECT_EQ(first >> 4, 4095);
  EXPECT_EQ(second >> 4, 0) << "sequence numbers are 12 bits";
  EXPECT_EQ(Sequence(0), 0x0035) << "the buffer not on the ring";
  EXPECT_EQ(frames_[1][21], 0xEE);
  EXPECT_EQ(frames_[1][24], 0xEE);

  // No beacon on the ring (length 0), or one whose buffer is no beacon
  // buffer: nothing is stamped.
  for (const auto& [control, address] : {std::pair<ULONG, ULONG>{0x80000000u, buffers_[0].Physical.u.LowPart},
                                         std::pair<ULONG, ULONG>{0x80000000u | kFrameLength, 0x00990000}}) {
    descriptor_.Control = control;
    descriptor_.BufferAddress = address;
    HalStampBeaconSequence(adapter_);
    EXPECT_EQ(Sequence(0), 0x0035);
    EXPECT_EQ(Sequence(1), second);
  }
}

}  // namespace
