// Tagged memory with injected failures, shared memory as the bus master
// sees it, packet and buffer pools, the cached packet counts and the
// receive-packet round trip through a protocol.
#include <cstring>
#include <set>
#include <vector>

#include "platform/kernel/memory/memory_faults.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/memory/physical_memory.h"
#include "platform/kernel/tests/checked_environment.h"
#include "platform/kernel/tests/probe_miniport.h"

namespace kernel::testing {
namespace {

// Checks the memory, shared memory, pool and packet calls by their results, the addresses they
// give and the violations they report. MemoryTest covers tagged blocks and shared memory, with
// faults planned through the host-side calls. PacketTest gives each of its tests a fresh packet
// pool and buffer pool. The last test sends packets from a probe miniport to a bound protocol and
// follows them back.
constexpr ULONG kTagA = MakePoolTag("6A01");
constexpr ULONG kTagB = MakePoolTag("6A02");

class MemoryTest : public CheckedEnvironment {
 protected:
  // Allocates `tags` in order; true where the allocation succeeded.
  std::vector<bool> AllocateInOrder(const std::vector<ULONG>& tags) {
    // Each block is freed at once, so the results depend on the planned faults alone and nothing
    // stays live.
    std::vector<bool> ok;
    for (ULONG tag : tags) {
      PVOID block = nullptr;
      NDIS_STATUS status = NdisAllocateMemoryWithTag(&block, 32, tag);
      ok.push_back(status == NDIS_STATUS_SUCCESS);
      // The pointer must be null exactly when the status is a failure.
      EXPECT_EQ(block != nullptr, status == NDIS_STATUS_SUCCESS);
      if (block != nullptr) NdisFreeMemory(block, 32, 0);
    }
    return ok;
  }
};

TEST_F(MemoryTest, PoolTagIsItsTextInMemoryOrder) {
  ULONG tag = MakePoolTag("6A01");
  EXPECT_EQ(std::memcmp(&tag, "6A01", 4), 0);
}

TEST_F(MemoryTest, FailureInjectionHitsTheNthAllocationOrATag) {
  // The plan is used up by the third call, so the fourth succeeds without any clearing.
  FailNthAllocation(3);
  EXPECT_EQ(AllocateInOrder({kTagA, kTagA, kTagA, kTagA}),
            (std::vector<bool>{true, true, false, true}));
  // Unlike the countdown, a tag fault stays in force: both kTagB requests fail, and only
  // ClearMemoryFaults ends it.
  FailAllocationsWithTag(kTagB);
  EXPECT_EQ(AllocateInOrder({kTagA, kTagB, kTagA, kTagB}),
            (std::vector<bool>{true, false, true, false}));
  ClearMemoryFaults();
  EXPECT_EQ(AllocateInOrder({kTagB}), (std::vector<bool>{true}));
}

TEST_F(MemoryTest, LiveAllocationsShowWhatIsNotFreed) {
  PVOID block = nullptr;
  ASSERT_EQ(NdisAllocateMemoryWithTag(&block, 100, kTagA), NDIS_STATUS_SUCCESS);
  auto live = LiveAllocations();
  // The exact count holds only if no earlier test left a block, as the record outlives a single
  // test.
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].Address, block);
  EXPECT_EQ(live[0].Length, 100u);
  EXPECT_EQ(live[0].Tag, kTagA);
  NdisFreeMemory(block, 100, 0);
  EXPECT_TRUE(LiveAllocations().empty());
}

TEST_F(MemoryTest, SharedMemoryIsReachableAtItsPhysicalAddressOnly) {
  PVOID va1 = nullptr, va2 = nullptr;
  NDIS_PHYSICAL_ADDRESS pa1{}, pa2{};
  // 5000 bytes take two 4096-byte pages, so this block covers 8192 bytes of physical addresses.
  NdisMAllocateSharedMemory(nullptr, 5000, FALSE, &va1, &pa1);
  NdisMAllocateSharedMemory(nullptr, 256, TRUE, &va2, &pa2);
  ASSERT_NE(va1, nullptr);
  ASSERT_NE(va2, nullptr);
  EXPECT_EQ(pa1.u.HighPart, 0);
  EXPECT_EQ(pa1.u.LowPart % PAGE_SIZE, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(va1) % PAGE_SIZE, 0u);  // same low bits as the address
  EXPECT_NE(pa1.u.LowPart, pa2.u.LowPart);

  PhysicalMemory& bus = HostPhysicalMemory();
  // The last requested byte lies in the second page (4999 - 4096 = 903), so this also shows that
  // the block is contiguous for the bus master.
  static_cast<unsigned char*>(va1)[4999] = 0x5A;
  unsigned char seen = 0;
  ASSERT_TRUE(bus.Read(pa1.u.LowPart + 4999, &seen, 1));
  EXPECT_EQ(seen, 0x5A);
  const unsigned char written[4] = {1, 2, 3, 4};
  ASSERT_TRUE(bus.Write(pa2.u.LowPart + 8, written, 4));
  EXPECT_EQ(std::memcmp(static_cast<unsigned char*>(va2) + 8, written, 4), 0);

  // Past the end of every block: refused, nothing transferred.
  uint32_t end = std::max(pa1.u.LowPart + 2 * PAGE_SIZE, pa2.u.LowPart + PAGE_SIZE);
  unsigned char probe[8] = {};
  // Four of the eight bytes lie in the last page handed out and four beyond it; one byte outside
  // is enough to refuse the whole read.
  EXPECT_FALSE(bus.Read(end - 4, probe, 8));
  // No block is placed below the first megabyte, so this address belongs to none.
  EXPECT_FALSE(bus.Read(0x10, probe, 1));

  NdisMFreeSharedMemory(nullptr, 5000, FALSE, va1, pa1);
  EXPECT_FALSE(bus.Read(pa1.u.LowPart, probe, 1));
  NdisMFreeSharedMemory(nullptr, 256, TRUE, va2, pa2);
  EXPECT_EQ(LiveSharedBlocks(), 0u);
}

// Blocks go at the lowest physical address they fit at; a freed range is
// used again, and ranges freed side by side serve one larger block.
TEST_F(MemoryTest, FreedSharedRangesAreUsedAgainLowestFirstAndJoined) {
  // The addresses expected below are offsets from the first block, which works only when no other
  // block splits the free range.
  ASSERT_EQ(LiveSharedBlocks(), 0u);
  struct Block {
    PVOID va = nullptr;
    NDIS_PHYSICAL_ADDRESS pa{};
    ULONG length = 0;
  };
  auto allocate = [](ULONG length) {
    Block b;
    b.length = length;
    NdisMAllocateSharedMemory(nullptr, length, FALSE, &b.va, &b.pa);
    EXPECT_NE(b.va, nullptr);
    return b;
  };
  auto release = [](const Block& b) { NdisMFreeSharedMemory(nullptr, b.length, FALSE, b.va, b.pa); };
  // Each takes one page, the 100 bytes being rounded up, so b starts one page and c two pages
  // after a.
  const Block a = allocate(PAGE_SIZE), b = allocate(100), c = allocate(PAGE_SIZE);
  const ULONG base = a.pa.u.LowPart;
  EXPECT_EQ(b.pa.u.LowPart, base + PAGE_SIZE);
  EXPECT_EQ(c.pa.u.LowPart, base + 2 * PAGE_SIZE);

  release(b);
  const Block twoPages = allocate(2 * PAGE_SIZE);  // not in b's single page
  EXPECT_EQ(twoPages.pa.u.LowPart, base + 3 * PAGE_SIZE);
  const Block onePage = allocate(PAGE_SIZE);  // b's page again
  EXPECT_EQ(onePage.pa.u.LowPart, base + PAGE_SIZE);

  release(a);
  release(onePage);
  // Pages 0 and 1 were freed separately. Unless they were joined, this block would go after
  // twoPages, at base + 5 pages.
  const Block joined = allocate(2 * PAGE_SIZE);  // a's page and b's together
  EXPECT_EQ(joined.pa.u.LowPart, base);
  unsigned char probe = 0;
  EXPECT_TRUE(HostPhysicalMemory().Read(base + 2 * PAGE_SIZE - 1, &probe, 1));

  // The order tries each kind of joining: c's page 2 touches no free range, pages 0 to 1 join the
  // range after them, and pages 3 to 4 close the gap between the ranges on both sides.
  release(c);
  release(joined);
  release(twoPages);
  EXPECT_EQ(LiveSharedBlocks(), 0u);
  EXPECT_FALSE(HostPhysicalMemory().Read(base, &probe, 1));
  const Block all = allocate(5 * PAGE_SIZE);  // every range joined back into one
  EXPECT_EQ(all.pa.u.LowPart, base);
  release(all);
}

TEST_F(MemoryTest, SharedAllocationFailureLeavesNullAddresses) {
  FailNthSharedAllocation(1);
  // Both outputs start non-zero, so the test can tell that a failed call clears them.
  PVOID va = reinterpret_cast<PVOID>(1);
  NDIS_PHYSICAL_ADDRESS pa{};
  pa.QuadPart = 7;
  NdisMAllocateSharedMemory(nullptr, 64, FALSE, &va, &pa);
  EXPECT_EQ(va, nullptr);
  EXPECT_EQ(pa.QuadPart, 0);
}

class PacketTest : public CheckedEnvironment {
 protected:
  void SetUp() override {
    CheckedEnvironment::SetUp();
    NDIS_STATUS status;
    // Two descriptors, one overflow descriptor and 16 protocol-reserved bytes per packet; the pool
    // test relies on the sum of three.
    NdisAllocatePacketPoolEx(&status, &packetPool_, 2, 1, 16);
    ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
    NdisAllocateBufferPool(&status, &bufferPool_, 8);
    ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
  }
  void TearDown() override {
    NdisFreeBufferPool(bufferPool_);
    NdisFreePacketPool(packetPool_);
    CheckedEnvironment::TearDown();
  }
  PNDIS_BUFFER Buffer(void* data, UINT length) {
    NDIS_STATUS status;
    PNDIS_BUFFER buffer = nullptr;
    NdisAllocateBuffer(&status, &buffer, bufferPool_, data, length);
    EXPECT_EQ(status, NDIS_STATUS_SUCCESS);
    return buffer;
  }
  NDIS_HANDLE packetPool_ = nullptr;
  NDIS_HANDLE bufferPool_ = nullptr;
};

TEST_F(PacketTest, PoolGivesItsDescriptorsPlusOverflowThenRefuses) {
  std::vector<PNDIS_PACKET> packets;
  NDIS_STATUS status = NDIS_STATUS_SUCCESS;
  for (int i = 0; i < 3; ++i) {
    PNDIS_PACKET packet = nullptr;
    NdisAllocatePacket(&status, &packet, packetPool_);
    ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
    packets.push_back(packet);
  }
  // Starts non-null to show that a refused request overwrites the pointer.
  PNDIS_PACKET extra = reinterpret_cast<PNDIS_PACKET>(1);
  NdisAllocatePacket(&status, &extra, packetPool_);
  EXPECT_EQ(status, NDIS_STATUS_RESOURCES);
  EXPECT_EQ(extra, nullptr);
  // The refused fourth request must not be counted as in use.
  EXPECT_EQ(NdisPacketPoolUsage(packetPool_), 3u);
  NdisFreePacket(packets.back());
  packets.pop_back();
  // One packet given back makes room for one more, which reuses `extra`.
  NdisAllocatePacket(&status, &extra, packetPool_);
  EXPECT_EQ(status, NDIS_STATUS_SUCCESS);
  packets.push_back(extra);
  for (PNDIS_PACKET p : packets) NdisFreePacket(p);
}

TEST_F(PacketTest, CountsAreComputedFromTheChainAndCachedUntilItChanges) {
  // Page alignment fixes the page counts: offset 4000 plus 200 bytes ends at 4200, past the
  // boundary at 4096.
  alignas(4096) static unsigned char data[3 * 4096];
  NDIS_STATUS status;
  PNDIS_PACKET packet = nullptr;
  NdisAllocatePacket(&status, &packet, packetPool_);
  // 14 bytes in one page; 200 bytes from 4000 cross into the next page;
  // an empty buffer counts one page.
  PNDIS_BUFFER header = Buffer(data, 14);
  PNDIS_BUFFER body = Buffer(data + 4000, 200);
  PNDIS_BUFFER empty = Buffer(data + 8192, 0);
  // Chaining body first, then header in front and empty behind, gives the order header, body,
  // empty.
  NdisChainBufferAtBack(packet, body);
  NdisChainBufferAtFront(packet, header);
  NdisChainBufferAtBack(packet, empty);

  UINT pages = 0, count = 0, total = 0;
  PNDIS_BUFFER first = nullptr;
  NdisQueryPacket(packet, &pages, &count, &first, &total);
  // One page for header, two for body and one for empty; the bytes are 14 + 200 + 0 = 214.
  EXPECT_EQ(pages, 1u + 2u + 1u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(total, 214u);
  EXPECT_EQ(first, header);

  // The cache holds across a length change until recalculated.
  NdisAdjustBufferLength(body, 50);
  NdisQueryPacket(packet, nullptr, nullptr, nullptr, &total);
  EXPECT_EQ(total, 214u);
  // The body now ends at 4050, inside its first page, so the total drops to 14 + 50 = 64 and the
  // pages from 4 to 3.
  NdisRecalculatePacketCounts(packet);
  NdisQueryPacket(packet, &pages, nullptr, nullptr, &total);
  EXPECT_EQ(total, 64u);
  EXPECT_EQ(pages, 3u);

  PNDIS_BUFFER taken = nullptr;
  NdisUnchainBufferAtBack(packet, &taken);
  EXPECT_EQ(taken, empty);
  NdisUnchainBufferAtFront(packet, &taken);
  EXPECT_EQ(taken, header);
  // No recalculation is asked for here: taking a buffer off the chain must itself make the cached
  // counts stale.
  NdisQueryPacket(packet, nullptr, &count, &first, &total);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(first, body);
  EXPECT_EQ(total, 50u);

  // This empties the chain but does not free its buffers, so all three, body included, are freed
  // by hand below.
  NdisReinitializePacket(packet);
  NdisQueryPacket(packet, &pages, &count, &first, &total);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(total, 0u);
  for (PNDIS_BUFFER b : {header, body, empty}) NdisFreeBuffer(b);
  NdisFreePacket(packet);
}

TEST_F(PacketTest, AdjustingABufferBeyondItsLengthIsAViolation) {
  unsigned char data[16];
  PNDIS_BUFFER buffer = Buffer(data, 16);
  // One byte over the 16 it was made with: the call must report it and leave the length alone.
  NdisAdjustBufferLength(buffer, 17);
  UINT length = 0;
  NdisQueryBuffer(buffer, nullptr, &length);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(TakeViolations(), std::vector<ViolationKind>{ViolationKind::BufferTooLong});
  NdisFreeBuffer(buffer);
}

// Keeps the packets whose first data byte is 'K'.
class KeepingProtocol : public BoundProtocol {
 public:
  // The result tells the caller whether the protocol holds on to the packet. A kept packet comes
  // back later through ReturnPacket. The first buffer must hold at least one byte, as it is read
  // unchecked.
  bool Receive(PNDIS_PACKET packet) override {
    PVOID va = nullptr;
    NdisQueryBuffer(packet->Private.Head, &va, nullptr);
    bool keep = *static_cast<unsigned char*>(va) == 'K';
    if (keep) kept.push_back(packet);
    ++received;
    return keep;
  }
  std::vector<PNDIS_PACKET> kept;
  int received = 0;
};

TEST_F(PacketTest, IndicatedPacketsComeBackOnceThroughTheReturnHandler) {
  Probe probe;
  NDIS_HANDLE miniport = StartProbe(probe);
  KeepingProtocol protocol;
  BindProtocol(miniport, &protocol);
  // `copy` also starts with 'K', so the protocol claims to keep it; its RESOURCES status must
  // outweigh that answer.
  unsigned char keep[4] = {'K'}, drop[4] = {'D'}, copy[4] = {'K'};
  PNDIS_PACKET packets[3] = {MakePacket(packetPool_, bufferPool_, keep, 4),
                             MakePacket(packetPool_, bufferPool_, drop, 4),
                             MakePacket(packetPool_, bufferPool_, copy, 4)};
  NDIS_SET_PACKET_STATUS(packets[0], NDIS_STATUS_SUCCESS);
  NDIS_SET_PACKET_STATUS(packets[1], NDIS_STATUS_SUCCESS);
  NDIS_SET_PACKET_STATUS(packets[2], NDIS_STATUS_RESOURCES);  // protocol must copy
  {
    // The raised level covers the indication only and ends with this block, before the packets are
    // returned.
    IrqlScope dispatch(DISPATCH_LEVEL);
    NdisMIndicateReceivePacket(miniport, packets, 3);
  }
  EXPECT_EQ(protocol.received, 3);
  // Not kept: back at once. RESOURCES: the miniport owns it on return.
  EXPECT_EQ(probe.returned, (std::vector<PNDIS_PACKET>{packets[1]}));
  ReturnPacket(miniport, packets[0]);
  EXPECT_EQ(probe.returned, (std::vector<PNDIS_PACKET>{packets[1], packets[0]}));
  EXPECT_EQ(probe.returnLevel, DISPATCH_LEVEL);

  // The return handler must not run again for a packet already given back, so the count stays at
  // 2.
  ReturnPacket(miniport, packets[0]);  // a second return
  EXPECT_EQ(probe.returned.size(), 2u);
  EXPECT_EQ(TakeViolations(), std::vector<ViolationKind>{ViolationKind::ReturnedTwice});
  for (PNDIS_PACKET p : packets) FreePacket(p);
}

}  // namespace
}  // namespace kernel::testing
