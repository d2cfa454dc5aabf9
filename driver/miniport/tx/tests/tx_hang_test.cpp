// The transmit hang test and the recovery of a ring the chip skipped, on a
// started card: frames stand posted on its low and normal rings as the
// send paths leave them (Tcbs in use, OWN on their descriptors), the PCI
// status and the chip's current-descriptor registers as the card shows
// them.
#include <gtest/gtest.h>

#include "driver/hal/tx/tx_hang.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "driver/miniport/tx/tcb_completion.h"
#include "driver/miniport/tx/tx_ring.h"
#include "machine/bus/pci_config_space.h"

namespace miniport_testing {
namespace {

class TxHangTest : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    PlugCard();
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    AdapterContext* a = Adapter();
    a->RFOff = 0;
    a->PowerSaveMode = 0;
  }

  // Posts frames of the given descriptor counts from descriptor `first`
  // on, the last descriptor of each owned by the chip when `owned` says so.
  void Post(TxQueue& q, ULONG first, std::initializer_list<std::pair<USHORT, bool>> frames) {
    Tcb* t = q.NextToComplete;
    ULONG at = first;
    for (const auto& [count, owned] : frames) {
      t->FirstDescriptor = static_cast<USHORT>(at);
      t->DescriptorCount = count;
      t->Flags = kTcbPosted;
      t->HighQueue = 0;
      t->NormalQueue = &q == &Adapter()->TxNormalQueue ? 1 : 0;
      for (USHORT k = 0; k < count; ++k) {
        const ULONG i = (at + k) % q.NumDescriptors;
        q.Start[i].Control = kTxFirstSegment | 0x1234 | (owned ? kTxOwn : 0);
      }
      at = (at + count) % q.NumDescriptors;
      q.FreeDescriptors -= count;
      q.TcbsInUse += 1;
      t = t->Next;
    }
    q.NextDescriptor = at;
    q.NextToUse = t;
  }
  // Takes back what is still posted, so the next case starts clean.
  void Clear(TxQueue& q) {
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    while (q.TcbsInUse > 0) {
      q.FreeDescriptors += q.NextToComplete->DescriptorCount;
      MpCompleteTcb(a, q.NextToComplete);
    }
    NdisReleaseSpinLock(&a->AdapterLock);
    for (ULONG i = 0; i < q.NumDescriptors; ++i) q.Start[i].Control = 0;
  }
  void SetCurrent(ULONG reg, ULONG physical) {
    card_->WritePort(card_->Resources().IoBase + reg, physical, 4);
  }
  bool Hang() {
    NdisAcquireSpinLock(&Adapter()->AdapterLock);
    const bool hang = HalDetectHang(Adapter()) != FALSE;
    NdisReleaseSpinLock(&Adapter()->AdapterLock);
    return hang;
  }
};

TEST_F(TxHangTest, OldestFrameStuckPastTheLimitIsAHang) {
  AdapterContext* a = Adapter();
  Post(a->TxLowQueue, 0, {{2, true}});
  const struct {
    const char* what;
    UCHAR powerSave, rfOff;
    int firesAt;  // the check that reports the hang; 0: none in twelve
  } cases[] = {{"awake", 0, 0, 3}, {"power save", 1, 0, 9}, {"radio off", 0, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    a->TxLowQueue.NextToComplete->HangChecks = 0;
    a->PowerSaveMode = c.powerSave;
    a->RFOff = c.rfOff;
    int fired = 0;
    for (int check = 1; check <= 12 && fired == 0; ++check) {
      if (Hang()) fired = check;
    }
    EXPECT_EQ(fired, c.firesAt);
  }
  // Once the frame is done, the next one starts its own count.
  a->RFOff = 0;
  a->PowerSaveMode = 0;
  Clear(a->TxLowQueue);
  EXPECT_FALSE(Hang()) << "nothing posted";
  Post(a->TxNormalQueue, 0, {{1, true}});
  EXPECT_FALSE(Hang());
  EXPECT_FALSE(Hang());
  EXPECT_TRUE(Hang()) << "the normal ring's frame, third check";
  Clear(a->TxNormalQueue);
}

TEST_F(TxHangTest, PciErrorIsAHangAtOnce) {
  card_->Config().LatchStatus(1u << 13);  // master abort
  EXPECT_TRUE(Hang());
  const USHORT clear = machine::kPciStatusErrorBits;
  ASSERT_EQ(card_->WriteConfig(machine::kPciStatus, &clear, 2), 2u);
  EXPECT_FALSE(Hang());
}

TEST_F(TxHangTest, RingTheChipSkippedIsRecovered) {
  AdapterContext* a = Adapter();
  struct Case {
    const char* what;
    ULONG first;  // descriptor of the oldest frame
    bool ownedFirst, ownedSecond;
    int current;  // descriptor index in the current-descriptor register; -1 no descriptor's address
    bool recovered;
    bool completed;
  };
  // Two frames of two descriptors each, from `first` on (a ring of at
  // least eight descriptors): the oldest at first, the newest at first + 2.
  const Case cases[] = {
      {"a frame done after one still owned", 0, true, false, 1, true, true},
      {"register inside the posted frames", 0, true, true, 2, false, false},
      {"register before the oldest", 2, true, true, 1, true, true},
      {"register after the newest", 0, true, true, 5, true, true},
      {"wrapped, register between newest and oldest", 6, true, true, 3, true, true},
      {"wrapped, register at the oldest", 6, true, true, 6, false, false},
      {"register names no descriptor", 0, true, false, -1, true, false},
  };
  for (bool normal : {true, false}) {
    TxQueue& q = normal ? a->TxNormalQueue : a->TxLowQueue;
    const ULONG reg = normal ? 0x24 : 0x20;
    ASSERT_GE(q.NumDescriptors, 8u);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (normal ? "normal ring, " : "low ring, ") << c.what);
      const ULONG free = q.FreeDescriptors;
      // A wrapped case starts near the ring's end.
      const ULONG first = c.first >= 6 ? q.NumDescriptors - 2 : c.first;
      Post(q, first, {{2, c.ownedFirst}, {2, c.ownedSecond}});
      const ULONG index = c.current < 0 ? 0
                          : c.first >= 6 ? (c.current == 6 ? first : ULONG(c.current))
                                         : ULONG(c.current);
      SetCurrent(reg, c.current < 0 ? 0x00000010 : q.DescriptorPhysical[index]);
      NdisAcquireSpinLock(&a->AdapterLock);
      normal ? HalRecoverNormalTxRing(a) : HalRecoverLowTxRing(a);
      NdisReleaseSpinLock(&a->AdapterLock);
      if (c.completed) {
        EXPECT_EQ(q.TcbsInUse, 0);
        EXPECT_EQ(q.FreeDescriptors, free);
        EXPECT_EQ(q.NextDescriptor, index);
      } else {
        EXPECT_EQ(q.TcbsInUse, 2);
        EXPECT_EQ(q.FreeDescriptors, free - 4);
      }
      // Status words cleared on recovery only; the low half stays.
      const ULONG word = q.Start[first].Control;
      EXPECT_EQ(word & 0xFFFF0000u, c.recovered ? 0u : (kTxFirstSegment | kTxOwn));
      EXPECT_EQ(word & 0xFFFFu, 0x1234u);
      Clear(q);
    }
  }
}

}  // namespace
}  // namespace miniport_testing
