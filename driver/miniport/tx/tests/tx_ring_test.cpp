// Ring helpers: a reservation needs more free descriptors than it takes
// (one always stays free) and wraps the next index; the index step wraps
// at the ring's end; the sequence counter gives each value once and wraps
// at 16 bits.
#include "driver/miniport/tx/tx_ring.h"

#include <gtest/gtest.h>

#include <memory>

#include "driver/miniport/core/adapter.h"

namespace {

TEST(TxRingTest, ReservationKeepsOneDescriptorFreeAndWraps) {
  auto adapter = std::make_unique<AdapterContext>();
  TxQueue& low = adapter->TxLowQueue;
  low.NumDescriptors = 8;
  low.FreeDescriptors = 3;
  low.NextDescriptor = 6;
  EXPECT_FALSE(MpReserveTxDescriptors(adapter.get(), TxQueueLow, 3)) << "exactly n free";
  EXPECT_EQ(low.FreeDescriptors, 3u);
  EXPECT_EQ(low.NextDescriptor, 6u);
  EXPECT_TRUE(MpReserveTxDescriptors(adapter.get(), TxQueueLow, 2));
  EXPECT_EQ(low.FreeDescriptors, 1u);
  EXPECT_EQ(low.NextDescriptor, 0u);
  EXPECT_FALSE(MpReserveTxDescriptors(adapter.get(), TxQueueLow, 1));
  // Each ring keeps its own count.
  adapter->TxNormalQueue.NumDescriptors = 4;
  adapter->TxNormalQueue.FreeDescriptors = 4;
  EXPECT_TRUE(MpReserveTxDescriptors(adapter.get(), TxQueueNormal, 3));
  EXPECT_EQ(adapter->TxNormalQueue.NextDescriptor, 3u);
  EXPECT_EQ(low.FreeDescriptors, 1u);
}

TEST(TxRingTest, IndexStepAndSequenceCounterWrap) {
  EXPECT_EQ(MpNextRingIndex(0, 4), 1u);
  EXPECT_EQ(MpNextRingIndex(3, 4), 0u);
  auto adapter = std::make_unique<AdapterContext>();
  adapter->TxPath.SequenceNumber = 0xFFFE;
  EXPECT_EQ(MpNextSequenceNumber(adapter.get()), 0xFFFE);
  EXPECT_EQ(MpNextSequenceNumber(adapter.get()), 0xFFFF);
  EXPECT_EQ(MpNextSequenceNumber(adapter.get()), 0x0000);
}

}  // namespace
