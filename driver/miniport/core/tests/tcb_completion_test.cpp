// Completing Tcbs on rings laid out by the set-up: the coalesce buffer goes
// back, a packet is completed once with the lock released, map-register
// mappings are ended in order with the index wrapping, the right ring moves
// on; and the transmit counters by destination kind and success bit.
#include <gtest/gtest.h>

#include <vector>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/interrupts/interrupt_seams.h"
#include "driver/miniport/tx/tx_ring.h"
#include "driver/miniport/core/shared_memory.h"
#include "driver/miniport/tx/tcb_completion.h"
#include "platform/kernel/memory/dma_control.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/tests/checked_environment.h"
#include "platform/kernel/tests/probe_miniport.h"

namespace {

// Completions are kept in arrival order with their status, so a test can check the sequence, and a
// packet completed twice shows up as an extra entry.
class RecordingProtocol : public kernel::BoundProtocol {
 public:
  void SendComplete(PNDIS_PACKET packet, NDIS_STATUS status) override {
    completions.emplace_back(packet, status);
  }
  std::vector<std::pair<PNDIS_PACKET, NDIS_STATUS>> completions;
};

// SetUp brings up only the probe miniport and the bound protocol. The adapter and its rings come
// from Ready, which each test calls first because it chooses whether DMA goes through map
// registers.
class TcbCompletionTest : public kernel::testing::CheckedEnvironment {
 protected:
  void SetUp() override {
    CheckedEnvironment::SetUp();
    kernel::ResetDma();
    miniport_ = kernel::testing::StartProbe(probe_);
    ASSERT_NE(miniport_, nullptr);
    kernel::BindProtocol(miniport_, &protocol_);
  }
  // Runs also after a failed set-up, hence the null checks. Buffers and packets go back before the
  // pools they were allocated from.
  void TearDown() override {
    if (adapter_ != nullptr) MpFreeAdapter(adapter_);
    for (PNDIS_BUFFER b : buffers_) NdisFreeBuffer(b);
    for (PNDIS_PACKET p : packets_) NdisFreePacket(p);
    if (bufferPool_ != nullptr) NdisFreeBufferPool(bufferPool_);
    if (packetPool_ != nullptr) NdisFreePacketPool(packetPool_);
    kernel::ResetDma();
    CheckedEnvironment::TearDown();
  }

  void Ready(bool mapRegisters) {
    // The policy has to be in place before the allocations below, since the resources are laid out
    // according to it; the map-register test checks the resulting flag.
    kernel::SetDmaPolicy({mapRegisters, 0});
    ASSERT_EQ(MpAllocateAdapter(&adapter_), NDIS_STATUS_SUCCESS);
    adapter_->MiniportHandle = miniport_;
    // Four entries per ring keep the arithmetic short and make wrapping easy to reach: an index
    // that starts at 3 and advances three times ends at 2.
    adapter_->NumLowTcb = adapter_->NumNormalTcb = adapter_->NumHighTcb = 4;
    adapter_->NumTxLowDesc = adapter_->NumTxNormalDesc = adapter_->NumTxHighDesc = 4;
    adapter_->NumRxDesc = 4;
    adapter_->NumRfd = 8;
    adapter_->NumCoalesce = 64;
    adapter_->MaxPktSize = 1514;
    ASSERT_EQ(MpAllocateSharedResources(adapter_), NDIS_STATUS_SUCCESS);
    MpInitTransmitRings(adapter_);
    NDIS_STATUS status;
    // Packets are freed only in TearDown, so the four descriptors here limit a test to four calls
    // of SentPacket.
    NdisAllocatePacketPool(&status, &packetPool_, 4, 16);
    ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
    NdisAllocateBufferPool(&status, &bufferPool_, 8);
    ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
  }

  // A packet of `pieces` buffers handed to the miniport as NDIS sends it.
  PNDIS_PACKET SentPacket(size_t pieces) {
    NDIS_STATUS status;
    PNDIS_PACKET packet = nullptr;
    NdisAllocatePacket(&status, &packet, packetPool_);
    EXPECT_EQ(status, NDIS_STATUS_SUCCESS);
    for (size_t i = 0; i < pieces; ++i) {
      PNDIS_BUFFER buffer = nullptr;
      // Each piece describes its own row of data_, so a packet can have at most four pieces.
      // Different packets share the same rows, as the tests look at packet identity and not at
      // content.
      NdisAllocateBuffer(&status, &buffer, bufferPool_, data_[i], sizeof data_[i]);
      EXPECT_EQ(status, NDIS_STATUS_SUCCESS);
      NdisChainBufferAtBack(packet, buffer);
      buffers_.push_back(buffer);
    }
    packets_.push_back(packet);
    kernel::SendPackets(miniport_, &packet, 1);
    return packet;
  }

  // Posts the next Tcb of the ring as the send path does.
  Tcb* Post(TxQueue* queue) {
    // Nothing checks for a full ring, so a test must not have more than four Tcbs posted on one
    // queue. FreeDescriptors is left alone too; tests that check it subtract the descriptors
    // themselves.
    Tcb* tcb = queue->NextToUse;
    queue->NextToUse = tcb->Next;
    NdisInterlockedIncrement(&queue->TcbsInUse);
    tcb->Flags = kTcbPosted;
    tcb->DescriptorCount = 1;
    return tcb;
  }

  // MpCompleteTcb is entered with AdapterLock held and returns with it held, although the lock is
  // let go while a packet is handed back to the protocol.
  void Complete(Tcb* tcb) {
    NdisAcquireSpinLock(&adapter_->AdapterLock);
    MpCompleteTcb(adapter_, tcb);
    NdisReleaseSpinLock(&adapter_->AdapterLock);
  }

  kernel::testing::Probe probe_;
  RecordingProtocol protocol_;
  NDIS_HANDLE miniport_ = nullptr;
  AdapterContext* adapter_ = nullptr;
  NDIS_HANDLE packetPool_ = nullptr;
  NDIS_HANDLE bufferPool_ = nullptr;
  std::vector<PNDIS_PACKET> packets_;
  std::vector<PNDIS_BUFFER> buffers_;
  UCHAR data_[4][64] = {};
};

TEST_F(TcbCompletionTest, ACoalescedFrameGivesItsBufferBack) {
  Ready(false);
  // Takes the head of the free list by hand. The completion must push the buffer back at the head,
  // which is why the list is later compared with this same pointer.
  CoalesceBuffer* buffer = adapter_->CoalesceFreeList;
  adapter_->CoalesceFreeList = buffer->Next;
  Tcb* tcb = Post(&adapter_->TxNormalQueue);
  // The flag is added to kTcbPosted and not put in its place, so the later check for zero shows
  // that both bits are cleared before the Tcb is used again.
  tcb->Flags |= kTcbCoalesced;
  tcb->Buffer = buffer;

  Complete(tcb);
  EXPECT_EQ(adapter_->CoalesceFreeList, buffer);
  EXPECT_EQ(tcb->Buffer, nullptr);
  EXPECT_EQ(tcb->Flags, 0u);
  EXPECT_EQ(tcb->DescriptorCount, 0);
  EXPECT_EQ(adapter_->TxNormalQueue.TcbsInUse, 0);
  EXPECT_EQ(adapter_->TxNormalQueue.NextToComplete, tcb->Next);
  EXPECT_EQ(adapter_->TxCompletion.TransmitCompleted, 1);
  // The Tcb carried a coalesced copy and no packet, so there is nothing to report to the protocol.
  EXPECT_TRUE(protocol_.completions.empty());
}

TEST_F(TcbCompletionTest, APacketIsCompletedOnceOnItsOwnRing) {
  Ready(false);
  struct Case {
    TxQueue* queue;
    const char* name;
  } const cases[] = {{&adapter_->TxLowQueue, "low"},
                     {&adapter_->TxNormalQueue, "normal"},
                     {&adapter_->TxHighQueue, "high"}};
  for (const Case& c : cases) {
    PNDIS_PACKET packet = SentPacket(1);
    Tcb* first = Post(c.queue);
    // A second Tcb stays posted while the first completes, which shows that one completion lowers
    // the count by one, from 2 to 1, and moves NextToComplete by a single entry.
    Tcb* second = Post(c.queue);
    first->Packet = packet;
    Complete(first);
    EXPECT_EQ(first->Packet, nullptr) << c.name;
    EXPECT_EQ(c.queue->TcbsInUse, 1) << c.name;
    EXPECT_EQ(c.queue->NextToComplete, second) << c.name;
    // This must stop the test on failure, because back() on an empty vector is undefined.
    ASSERT_FALSE(protocol_.completions.empty()) << c.name;
    EXPECT_EQ(protocol_.completions.back(), std::make_pair(packet, NDIS_STATUS_SUCCESS)) << c.name;
    Complete(second);
    EXPECT_EQ(c.queue->TcbsInUse, 0) << c.name;
  }
  // Six Tcbs were completed but only the first on each ring had a packet, so three completions are
  // expected.
  EXPECT_EQ(protocol_.completions.size(), 3u);
}

TEST_F(TcbCompletionTest, MapRegisterMappingsEndInOrderAndTheIndexWraps) {
  Ready(true);
  ASSERT_NE(adapter_->ResourceFlags & kResourceMapRegisters, 0u);
  PNDIS_PACKET packet = SentPacket(3);
  // The send path mapped the three buffers through the registers from the
  // last one on, wrapping to 0.
  adapter_->MapRegisterIndex = adapter_->NumTxLowDesc - 1;
  // With four registers the three buffers take 3, 0 and 1, the order in which the completion has
  // to end the mappings.
  ULONG reg = adapter_->MapRegisterIndex;
  for (PNDIS_BUFFER b = packet->Private.Head; b != nullptr; b = b->Next) {
    NDIS_PHYSICAL_ADDRESS_UNIT unit[1];
    UINT units = 0;
    NdisMStartBufferPhysicalMapping(miniport_, b, reg, TRUE, unit, &units);
    ASSERT_EQ(units, 1u);
    reg = (reg + 1) % adapter_->NumTxLowDesc;
  }
  Tcb* tcb = Post(&adapter_->TxLowQueue);
  tcb->Packet = packet;
  Complete(tcb);
  // The completion moves the index once per buffer: 3 + 3 = 6, which wraps to 2 with four
  // registers. The next packet's mappings would start there.
  EXPECT_EQ(adapter_->MapRegisterIndex, 2u);
  EXPECT_EQ(protocol_.completions.size(), 1u);
  // Every register is free again: each can map a buffer anew.
  for (ULONG r = 0; r < adapter_->NumTxLowDesc; ++r) {
    NDIS_PHYSICAL_ADDRESS_UNIT unit[1];
    UINT units = 0;
    NdisMStartBufferPhysicalMapping(miniport_, buffers_[0], r, TRUE, unit, &units);
    EXPECT_EQ(units, 1u) << r;
    // Ended at once, so the same buffer can be mapped through the next register and no mapping is
    // left at TearDown.
    NdisMCompleteBufferPhysicalMapping(miniport_, buffers_[0], r);
  }
}

TEST_F(TcbCompletionTest, CountsByDestinationKindAndSuccess) {
  Ready(false);
  struct Case {
    UCHAR kind;
    bool succeeded;
    // Pointers to members let one loop body check whichever pair of counters the case names.
    ULONGLONG TxCompletionState::*frames;
    ULONGLONG TxCompletionState::*bytes;
    const char* why;
  } const cases[] = {
      {kDestinationDirected, true, &TxCompletionState::DirectedFrames,
       &TxCompletionState::DirectedBytes, "individual"},
      {kDestinationMulticast, true, &TxCompletionState::MulticastFrames,
       &TxCompletionState::MulticastBytes, "multicast"},
      {kDestinationBroadcast, true, &TxCompletionState::BroadcastFrames,
       &TxCompletionState::BroadcastBytes, "broadcast"},
      {kDestinationDirected, false, &TxCompletionState::ErrorFrames,
       &TxCompletionState::ErrorBytes, "failed: an error whatever the kind"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the sums below hold only this case's two frames.
    adapter_->TxCompletion = TxCompletionState{};
    TxDescriptor descriptor{};
    descriptor.Control = c.succeeded ? kTxDescriptorSucceeded : 0x7FFF7FFF;
    // Counting needs no ring: a Tcb on the stack with its kind and length filled in is enough.
    Tcb tcb{};
    tcb.DestinationKind = c.kind;
    tcb.TotalLength = 1000;
    MpCountTxCompletion(adapter_, &descriptor, &tcb);
    // Counted twice to show that the counters add up and are not overwritten: 2 frames and 2 *
    // 1000 = 2000 bytes.
    MpCountTxCompletion(adapter_, &descriptor, &tcb);
    const TxCompletionState& counts = adapter_->TxCompletion;
    EXPECT_EQ(counts.*c.frames, 2u) << c.why;
    EXPECT_EQ(counts.*c.bytes, 2000u) << c.why;
    // Frames and Bytes total the successful transmissions only, so both stay 0 in the failed case.
    EXPECT_EQ(counts.Frames, c.succeeded ? 2u : 0u) << c.why;
    EXPECT_EQ(counts.Bytes, c.succeeded ? 2000u : 0u) << c.why;
    // The failed frame has the directed kind, so a sum of 2 over all four counters proves it went
    // to the error counter instead of the directed one, not to both.
    ULONGLONG kinds = counts.DirectedFrames + counts.MulticastFrames + counts.BroadcastFrames +
                      counts.ErrorFrames;
    EXPECT_EQ(kinds, 2u) << c.why << ": counted once";
  }
}

// The flushes of the reset, halt and card-gone paths: the waiting packets,
// then every posted Tcb of the low, normal and high rings, each packet
// completed once with success and the lock released; the rings get their
// descriptors back and nothing is left queued or in use.
TEST_F(TcbCompletionTest, FlushesCompleteEveryWaitingAndPostedPacketOnce) {
  Ready(false);
  PNDIS_PACKET waiting1 = SentPacket(1), waiting2 = SentPacket(1);
  MpQueueAppend(&adapter_->WaitingSendQueue, waiting1);
  MpQueueAppend(&adapter_->WaitingSendQueue, waiting2);
  // The append is given only the queue, so the count that goes with it is set here by hand.
  adapter_->WaitingSendCount = 2;
  PNDIS_PACKET onHigh = SentPacket(1), onLow = SentPacket(1);
  // The high ring is posted before the low one, so the expected order below, low before high,
  // comes from the order in which the flush visits the rings and not from the order of posting.
  Tcb* high = Post(&adapter_->TxHighQueue);
  high->Packet = onHigh;
  Tcb* low = Post(&adapter_->TxLowQueue);
  low->Packet = onLow;
  // Three descriptors on one Tcb show that the flush gives back DescriptorCount of them and not
  // one per Tcb.
  low->DescriptorCount = 3;
  adapter_->TxLowQueue.FreeDescriptors -= 3;
  adapter_->TxHighQueue.FreeDescriptors -= 1;

  NdisAcquireSpinLock(&adapter_->AdapterLock);
  MpFlushWaitingSends(adapter_);
  MpFlushTxRings(adapter_);
  NdisReleaseSpinLock(&adapter_->AdapterLock);

  ASSERT_EQ(protocol_.completions.size(), 4u);
  const PNDIS_PACKET order[] = {waiting1, waiting2, onLow, onHigh};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(protocol_.completions[i].first, order[i]) << i;
    EXPECT_EQ(protocol_.completions[i].second, NDIS_STATUS_SUCCESS) << i;
  }
  EXPECT_TRUE(MpQueueIsEmpty(&adapter_->WaitingSendQueue));
  EXPECT_EQ(adapter_->WaitingSendCount, 0u);
  // The normal ring had nothing posted; it is checked as well, so that flushing an empty ring
  // leaves its counts unchanged.
  for (TxQueue* q : {&adapter_->TxLowQueue, &adapter_->TxNormalQueue, &adapter_->TxHighQueue}) {
    EXPECT_EQ(q->TcbsInUse, 0);
    EXPECT_EQ(q->FreeDescriptors, q->NumDescriptors);
  }
}

// The DPC's walk retires the finished frames of a ring in order and stops
// at the first one the chip still owns, even when later ones are done; each
// frame's result and retries are counted from its last descriptor.
TEST_F(TcbCompletionTest, CompletionWalkStopsAtTheFirstFrameTheChipStillOwns) {
  Ready(false);
  TxQueue& low = adapter_->TxLowQueue;
  PNDIS_PACKET packets[3] = {SentPacket(1), SentPacket(1), SentPacket(1)};
  for (USHORT i = 0; i < 3; ++i) {
    Tcb* tcb = Post(&low);
    tcb->Packet = packets[i];
    tcb->FirstDescriptor = i;
    tcb->DestinationKind = kDestinationDirected;
    // Lengths of 100, 101 and 102 tell the frames apart in the byte counters. Post gave each Tcb
    // one descriptor, so its first descriptor is also its last.
    tcb->TotalLength = 100u + i;
  }
  low.FreeDescriptors -= 3;
  low.Start[0].Control = kTxDescriptorSucceeded | 2;  // acknowledged after 2 retries
  low.Start[1].Control = kTxOwn;                      // still the chip's
  // Finished, but behind a frame the chip still owns, so the first walk must leave it alone.
  low.Start[2].Control = kTxDescriptorSucceeded;

  NdisAcquireSpinLock(&adapter_->AdapterLock);
  MpCompleteTransmits(adapter_);
  NdisReleaseSpinLock(&adapter_->AdapterLock);
  ASSERT_EQ(protocol_.completions.size(), 1u);
  EXPECT_EQ(protocol_.completions[0].first, packets[0]);
  EXPECT_EQ(low.TcbsInUse, 2);
  EXPECT_EQ(low.FreeDescriptors, low.NumDescriptors - 2);
  EXPECT_EQ(adapter_->TxPath.RetryTotal, 2u);
  EXPECT_EQ(adapter_->TxCompletion.DirectedFrames, 1u);

  // The plain store also clears kTxOwn, so the second walk can pass this frame and go on to the
  // third.
  low.Start[1].Control = 7;  // failed after 7 retries
  NdisAcquireSpinLock(&adapter_->AdapterLock);
  MpCompleteTransmits(adapter_);
  NdisReleaseSpinLock(&adapter_->AdapterLock);
  ASSERT_EQ(protocol_.completions.size(), 3u);
  EXPECT_EQ(protocol_.completions[1].first, packets[1]);
  EXPECT_EQ(protocol_.completions[2].first, packets[2]);
  // The second frame failed on the air, yet its packet is completed with success like the others;
  // the failure appears only in the error counters.
  for (const auto& c : protocol_.completions) EXPECT_EQ(c.second, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(adapter_->TxCompletion.ErrorFrames, 1u);
  EXPECT_EQ(adapter_->TxCompletion.ErrorBytes, 101u);
  EXPECT_EQ(adapter_->TxCompletion.DirectedFrames, 2u);
  // 2 retries from the first walk, 7 from the failed frame and 0 from the third make 9, so failed
  // frames add their retries too.
  EXPECT_EQ(adapter_->TxPath.RetryTotal, 9u);
  EXPECT_EQ(adapter_->TxPath.LowRingCompleted, 3u);
  EXPECT_EQ(low.TcbsInUse, 0);
  EXPECT_EQ(low.FreeDescriptors, low.NumDescriptors);
}

}  // namespace
