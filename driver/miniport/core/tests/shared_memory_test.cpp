// The shared-memory set-up under fault injection: each allocation step
// failing in turn gives its status and its one error-log entry, and
// MpFreeAdapter then leaves nothing behind (no tagged memory, no shared
// block, no map registers, no pool in use). Also the DMA fallback, the ring
// lay-out the chip walks, the receive buffers with too few obtainable, and
// the small chain and scatter-gather helpers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/shared_memory.h"
#include "platform/kernel/memory/dma_control.h"
#include "platform/kernel/memory/memory_faults.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/system/system_control.h"
#include "platform/kernel/tests/checked_environment.h"
#include "platform/kernel/tests/probe_miniport.h"

namespace {

// The three transmit rings have different Tcb and descriptor counts, so a value taken from the
// wrong queue shows up as a mismatch.
constexpr ULONG kLowTcbs = 4, kNormalTcbs = 5, kHighTcbs = 6;
constexpr USHORT kLowDescs = 8, kNormalDescs = 16, kHighDescs = 64, kRxDescs = 8;
// Coalesce buffers per processor: the set-up multiplies this by the processor count and writes the
// product back to NumCoalesce.
constexpr ULONG kCoalesce = 64;
// Two more than kRxDescs, so a full receive ring still leaves two Rfds on the free list; the
// ring-filling and chain-copy tests rely on that.
constexpr ULONG kRfds = 10;

// Shared blocks the table of allocations asks for, in order: two beacon
// buffers, the probe response, one per coalesce buffer, the header and MIC
// slices, the beacon, low, normal and high rings, and the receive ring.
constexpr unsigned SharedSteps(ULONG coalesce) { return 2 + 1 + coalesce + 2 + 4 + 1; }
// Pool blocks: the active-peer records, the beacon records, the coalesce
// records and the three Tcb arrays.
constexpr unsigned kPoolSteps = 6;

// Gives each test an adapter with small known sizes and a leak check on its release. Loops that
// need several adapters call NextCase, NewAdapter, the step under test and Release in that order;
// a test with one adapter can leave the release to TearDown.
class SharedMemoryTest : public kernel::testing::CheckedEnvironment {
 protected:
  void SetUp() override {
    CheckedEnvironment::SetUp();
    kernel::ResetDma();
    kernel::SetProcessorCount(1);
    // Taken before any adapter exists, so Release can tell the adapter's shared blocks from those
    // already there. It is not taken again between the cases of a test.
    baseline_ = kernel::LiveSharedBlocks();
  }
  void TearDown() override {
    // Release nulls adapter_, so a test that has already released its adapter does not free it
    // twice here. This runs before the base TearDown, while the environment can still be queried.
    if (adapter_ != nullptr) Release();
    kernel::ResetDma();
    kernel::SetProcessorCount(1);
    CheckedEnvironment::TearDown();
  }

  // Sets the sizes that MpAllocateSharedResources works from, so it must run first. The set-up
  // changes some of them (NumCoalesce grows with the processors, NumLowTcb shrinks on DMA
  // refusals), which is why each case starts with a new adapter.
  void NewAdapter() {
    ASSERT_EQ(MpAllocateAdapter(&adapter_), NDIS_STATUS_SUCCESS);
    adapter_->MiniportHandle = kHandle;
    adapter_->NumLowTcb = kLowTcbs;
    adapter_->NumNormalTcb = kNormalTcbs;
    adapter_->NumHighTcb = kHighTcbs;
    adapter_->NumTxLowDesc = kLowDescs;
    adapter_->NumTxNormalDesc = kNormalDescs;
    adapter_->NumTxHighDesc = kHighDescs;
    adapter_->NumRxDesc = kRxDescs;
    adapter_->NumRfd = kRfds;
    adapter_->NumCoalesce = kCoalesce;
    // A full Ethernet frame: 14 header bytes and 1500 of payload. The same figure returns in the
    // expected buffer lengths and map-register mapping.
    adapter_->MaxPktSize = 1514;
  }

  // Frees the adapter and checks that nothing it had is left.
  void Release() {
    MpFreeAdapter(adapter_);
    adapter_ = nullptr;
    EXPECT_EQ(kernel::LiveSharedBlocks(), baseline_) << "shared blocks left";
    for (const kernel::Allocation& a : kernel::LiveAllocations()) {
      EXPECT_NE(a.Tag, kAdapterPoolTag) << a.Length << " bytes of 6A01 left";
      EXPECT_NE(a.Tag, kRfdPoolTag) << a.Length << " bytes of 6A02 left";
    }
    EXPECT_EQ(kernel::DmaStateOf(kHandle).MapRegisters, 0u) << "map registers kept";
  }

  // Between the cases of one test: what the last case did must have been
  // clean, then the environment starts afresh.
  static void NextCase() {
    // Must come before the reset, or the violations of the last case could be lost with the old
    // environment.
    EXPECT_TRUE(kernel::Violations().empty()) << kernel::DescribeViolations();
    kernel::ResetEnvironment();
  }

  // Keeps only entries logged under kHandle, so that the counts the tests check belong to this
  // adapter alone.
  std::vector<kernel::ErrorLogRecord> Entries() const {
    std::vector<kernel::ErrorLogRecord> mine;
    for (const auto& r : kernel::ErrorLog()) {
      if (r.Adapter == kHandle) mine.push_back(r);
    }
    return mine;
  }

  // Relies on the list ending in null; an empty list gives 0.
  static ULONG FreeListLength(const CoalesceBuffer* head) {
    ULONG n = 0;
    for (; head != nullptr; head = head->Next) ++n;
    return n;
  }

  // Only its address matters: it serves as a non-null handle for this fixture, and as the one byte
  // that the spare NDIS buffers describe.
  int handleTarget_ = 0;
  NDIS_HANDLE const kHandle = &handleTarget_;
  size_t baseline_ = 0;
  AdapterContext* adapter_ = nullptr;
};

void ExpectOneOutOfResources(const std::vector<kernel::ErrorLogRecord>& entries, ULONG value,
                             const std::string& why) {
  // Has to be an ASSERT, because the next lines read entries[0]. The values are compared as a
  // whole vector, so an entry carrying an additional value fails too.
  ASSERT_EQ(entries.size(), 1u) << why;
  EXPECT_EQ(entries[0].Code, NDIS_ERROR_CODE_OUT_OF_RESOURCES) << why;
  EXPECT_EQ(entries[0].Values, std::vector<ULONG>{value}) << why;
}

TEST_F(SharedMemoryTest, EachSharedAllocationFailingInTurn) {
  unsigned failed = 0;
  // Moves the fault one allocation further each round. The loop ends when the set-up succeeds,
  // which means that n has passed the last allocation and the fault never fired.
  for (unsigned n = 1;; ++n) {
    NextCase();
    NewAdapter();
    // Armed after NewAdapter, so n counts only what the set-up allocates and not what
    // MpAllocateAdapter does.
    kernel::FailNthSharedAllocation(n);
    NDIS_STATUS status = MpAllocateSharedResources(adapter_);
    // In the successful round the fault is still waiting, so it is cleared before anything else
    // can trigger it.
    kernel::ClearMemoryFaults();
    if (status == NDIS_STATUS_SUCCESS) {
      EXPECT_TRUE(Entries().empty());
      Release();
      break;
    }
    ++failed;
    std::string why = "shared allocation " + std::to_string(n);
    EXPECT_EQ(status, NDIS_STATUS_RESOURCES) << why;
    ExpectOneOutOfResources(Entries(), kFailSharedMemory, why);
    Release();
    // Stops the loop if the set-up never succeeds. It stands after Release, so leaving here keeps
    // no adapter.
    ASSERT_LT(n, 1000u);
  }
  // With 64 coalesce buffers the sum is 2 + 1 + 64 + 2 + 4 + 1 = 74: rounds 1 to 74 fail and round
  // 75 succeeds. Adding a shared block to the set-up means changing SharedSteps.
  EXPECT_EQ(failed, SharedSteps(kCoalesce));
}

TEST_F(SharedMemoryTest, EachPoolAllocationFailingInTurn) {
  unsigned failed = 0;
  for (unsigned n = 1;; ++n) {
    NextCase();
    NewAdapter();
    // MpAllocateAdapter has already run, so its own pool memory is not among the steps counted.
    kernel::FailNthAllocation(n);
    NDIS_STATUS status = MpAllocateSharedResources(adapter_);
    kernel::ClearMemoryFaults();
    if (status == NDIS_STATUS_SUCCESS) {
      Release();
      break;
    }
    ++failed;
    std::string why = "pool allocation " + std::to_string(n);
    EXPECT_EQ(status, NDIS_STATUS_RESOURCES) << why;
    ExpectOneOutOfResources(Entries(), kFailPoolMemory, why);
    Release();
    ASSERT_LT(n, 100u);
  }
  // Rounds 1 to 6 fail and round 7 succeeds. The NDIS pools have their own fault counters and are
  // covered by the next test.
  EXPECT_EQ(failed, kPoolSteps);
}

TEST_F(SharedMemoryTest, EachPoolCreationFailingInTurn) {
  struct Case {
    // The injector to call; buffer pools and packet pools are counted separately, so nth is a
    // position within one kind.
    void (*arm)(unsigned);
    unsigned nth;
    ULONG value;
    const char* why;
  };
  // Buffer pools are created for the coalesce buffers, then for received
  // frames; the received-frame packet pool comes between them.
  const Case cases[] = {
      {kernel::FailNthBufferPool, 1, kFailBufferPool, "coalesce buffer pool"},
      {kernel::FailNthPacketPool, 1, kFailPacketPool, "receive packet pool"},
      {kernel::FailNthBufferPool, 2, kFailBufferPool, "receive buffer pool"},
  };
  for (const Case& c : cases) {
    NextCase();
    NewAdapter();
    c.arm(c.nth);
    NDIS_STATUS status = MpAllocateSharedResources(adapter_);
    kernel::ClearMemoryFaults();
    EXPECT_EQ(status, NDIS_STATUS_RESOURCES) << c.why;
    ExpectOneOutOfResources(Entries(), c.value, c.why);
    Release();
  }
  // A fault armed past the last creation never fires.
  NextCase();
  NewAdapter();
  // The set-up creates two buffer pools and one packet pool, so 3 and 2 are the first positions
  // that are not reached.
  kernel::FailNthBufferPool(3);
  kernel::FailNthPacketPool(2);
  EXPECT_EQ(MpAllocateSharedResources(adapter_), NDIS_STATUS_SUCCESS);
  kernel::ClearMemoryFaults();
  EXPECT_TRUE(Entries().empty());
  Release();
}

// A function with a port window and a memory window, for the resources
// MpFreeAdapter gives back.
class WindowFunction : public kernel::PciFunction {
 public:
  static constexpr uint32_t kIoBase = 0xD000, kIoLength = 0x100, kMemoryBase = 0xFEB00000;
  // Reports the whole length as transferred without touching the caller's buffer. The accessors
  // here are inert, since the test needs only the resources the function declares.
  uint32_t ReadConfig(uint32_t, void*, uint32_t length) override { return length; }
  uint32_t WriteConfig(uint32_t, const void*, uint32_t length) override { return length; }
  uint32_t ReadPort(uint32_t, unsigned) override { return 0; }
  void WritePort(uint32_t, uint32_t, unsigned) override {}
  uint32_t ReadMemory(uint32_t, unsigned) override { return 0; }
  void WriteMemory(uint32_t, uint32_t, unsigned) override {}
  kernel::PciResources Resources() const override {
    return {.IoBase = kIoBase, .IoLength = kIoLength, .MemoryBase = kMemoryBase,
            .MemoryLength = 0x400, .InterruptLevel = 11};
  }
  void Attach(kernel::PhysicalMemory*, kernel::InterruptLine*) override {}
};

TEST_F(SharedMemoryTest, FreeAdapterGivesBackTheMappedWindowAndThePortRangeOnlyWhenTaken) {
  static WindowFunction function;  // outlives the instance the fixture's reset detaches
  kernel::testing::Probe probe;
  NDIS_HANDLE miniport = kernel::testing::StartProbe(probe, &function);
  ASSERT_NE(miniport, nullptr);
  NDIS_PHYSICAL_ADDRESS window{};
  window.QuadPart = WindowFunction::kMemoryBase;

  for (bool taken : {true, false}) {
    SCOPED_TRACE(taken ? "taken" : "not taken");
    NewAdapter();
    // Replaces the fixture's handle, because the port range and the mapping belong to the probe's
    // instance and have to be given back through it.
    adapter_->MiniportHandle = miniport;
    adapter_->IoBase = WindowFunction::kIoBase;
    adapter_->IoLength = WindowFunction::kIoLength;
    adapter_->MemoryWindowPhysical = window;
    PVOID offset = nullptr;
    PVOID view = nullptr;
    // The test takes both resources itself in either pass. IoBase, IoLength and the window address
    // are filled in both times too, so those fields alone must not make MpFreeAdapter release
    // anything.
    ASSERT_EQ(NdisMRegisterIoPortRange(&offset, miniport, adapter_->IoBase, adapter_->IoLength),
              NDIS_STATUS_SUCCESS);
    ASSERT_EQ(NdisMMapIoSpace(&view, miniport, window, kMemoryWindowMapBytes), NDIS_STATUS_SUCCESS);
    // These three fields are the record of ownership, and the only difference between the two
    // passes.
    if (taken) {
      adapter_->IoPortOffset = offset;
      adapter_->IoPortsRegistered = 1;
      adapter_->MemoryWindow = view;
    }
    Release();
    // If the adapter recorded them both are gone; otherwise the range and the mapping taken above
    // are still live, one of each.
    EXPECT_EQ(kernel::LivePortRanges(), taken ? 0u : 1u);
    EXPECT_EQ(kernel::LiveIoSpaceMappings(), taken ? 0u : 1u);
    if (!taken) {  // what the adapter never recorded is not its to give back
      NdisMDeregisterIoPortRange(miniport, WindowFunction::kIoBase, WindowFunction::kIoLength, offset);
      NdisMUnmapIoSpace(miniport, view, kMemoryWindowMapBytes);
    }
  }
  EXPECT_EQ(kernel::LivePortRanges(), 0u);
  EXPECT_EQ(kernel::LiveIoSpaceMappings(), 0u);
  kernel::DestroyMiniportInstance(miniport);
}

TEST_F(SharedMemoryTest, DmaFallsBackToMapRegisters) {
  struct Case {
    // The first member says whether scatter-gather is refused, the second how many map-register
    // requests are refused before one is granted.
    kernel::DmaPolicy policy;
    NDIS_STATUS status;
    ULONG flags;        // ResourceFlags DMA bits afterwards
    ULONG lowTcbs;      // NumLowTcb afterwards
    UINT requests;      // map-register requests made
    const char* why;
  };
  // With {true, 2} the requests made with 4 and 3 low Tcbs are refused and the third, with 2, is
  // granted: 3 requests and NumLowTcb = 4 - 2. With constant refusal the fourth request brings the
  // count to 0 and the set-up gives up.
  const Case cases[] = {
      {{false, 0}, NDIS_STATUS_SUCCESS, kResourceScatterGather, kLowTcbs, 0, "scatter-gather granted"},
      {{true, 0}, NDIS_STATUS_SUCCESS, kResourceMapRegisters, kLowTcbs, 1, "map registers at once"},
      {{true, 2}, NDIS_STATUS_SUCCESS, kResourceMapRegisters, kLowTcbs - 2, 3,
       "each refusal costs a low Tcb"},
      {{true, kernel::DmaPolicy::kRefuseAlways}, NDIS_STATUS_RESOURCES, 0, 0, kLowTcbs,
       "never granted: fails after NumLowTcb requests"},
  };
  for (const Case& c : cases) {
    NextCase();
    kernel::ResetDma();
    kernel::SetDmaPolicy(c.policy);
    NewAdapter();
    NDIS_STATUS status = MpAllocateSharedResources(adapter_);
    EXPECT_EQ(status, c.status) << c.why;
    // After a failure neither bit may be set, so that the flags never claim a DMA resource the
    // adapter does not hold.
    EXPECT_EQ(adapter_->ResourceFlags & (kResourceScatterGather | kResourceMapRegisters), c.flags)
        << c.why;
    EXPECT_EQ(adapter_->NumLowTcb, c.lowTcbs) << c.why;
    // Read before Release, which expects the map registers to be gone.
    kernel::DmaState dma = kernel::DmaStateOf(kHandle);
    EXPECT_EQ(dma.MapRegisterRequests, c.requests) << c.why;
    if (c.flags == kResourceMapRegisters) {
      // The number of registers follows the low ring's 8 descriptors and not its Tcbs: it is still
      // 8 in the case where only 2 low Tcbs are left.
      EXPECT_EQ(dma.MapRegisters, kLowDescs) << c.why;
      EXPECT_EQ(dma.MapRegisterMapping, 1514u) << c.why;
    }
    if (c.status == NDIS_STATUS_SUCCESS) {
      EXPECT_TRUE(Entries().empty()) << c.why;
    } else {
      ExpectOneOutOfResources(Entries(), kFailDma, c.why);
    }
    Release();
  }
}

TEST_F(SharedMemoryTest, CoalesceBuffersScaleWithTheProcessors) {
  // Has to precede the set-up, which scales the coalesce count by the processors: 2 * 64 = 128
  // buffers here.
  kernel::SetProcessorCount(2);
  NewAdapter();
  ASSERT_EQ(MpAllocateSharedResources(adapter_), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(adapter_->NumCoalesce, 2 * kCoalesce);
  EXPECT_EQ(FreeListLength(adapter_->CoalesceFreeList), 2 * kCoalesce);
  // A set drops duplicates, so two records sharing one block would make it smaller than 128.
  std::set<const void*> distinct;
  for (const CoalesceBuffer* b = adapter_->CoalesceFreeList; b != nullptr; b = b->Next) {
    distinct.insert(b->Virtual);
    UINT described = 0;
    PVOID data = nullptr;
    NdisQueryBuffer(b->NdisBuffer, &data, &described);
    EXPECT_EQ(data, b->Virtual);
    // The NDIS buffer describes 1658 bytes of a 2042-byte block, so the two lengths must not be
    // interchanged.
    EXPECT_EQ(described, 1514u + 144);
    EXPECT_EQ(b->Size, 1514u + 528);
  }
  EXPECT_EQ(distinct.size(), 2 * kCoalesce);
}

TEST_F(SharedMemoryTest, RingsAreAlignedCircularAndSlicedAsTheChipWalksThem) {
  NewAdapter();
  ASSERT_EQ(MpAllocateSharedResources(adapter_), NDIS_STATUS_SUCCESS);
  // The set-up only allocates the rings; the descriptor links and the Tcb circles checked below
  // are there once this call has run.
  MpInitTransmitRings(adapter_);

  struct RingCase {
    const TxQueue* queue;
    ULONG descriptors;
    const char* name;
  } const rings[] = {{&adapter_->BeaconRing, kBeaconDescriptors, "beacon"},
                     {&adapter_->TxLowQueue, kLowDescs, "low"},
                     {&adapter_->TxNormalQueue, kNormalDescs, "normal"},
                     {&adapter_->TxHighQueue, kHighDescs, "high"}};
  for (const RingCase& r : rings) {
    // The extra 255 bytes leave room to round the start up to a 256-byte boundary. For the low
    // ring, 8 * 32 + 255 = 511 bytes: a block at 0x1001 starts its ring at 0x1100 and ends it at
    // 0x1200, exactly the end of the block.
    EXPECT_EQ(r.queue->Memory.Length, r.descriptors * 32 + 255) << r.name;
    EXPECT_EQ(r.queue->StartPhysical % 256, 0u) << r.name;
    EXPECT_GE(r.queue->StartPhysical, r.queue->Memory.Physical.u.LowPart) << r.name;
    EXPECT_LE(r.queue->StartPhysical + r.descriptors * 32,
              r.queue->Memory.Physical.u.LowPart + r.queue->Memory.Length)
        << r.name;
    for (ULONG i = 0; i < r.descriptors; ++i) {
      EXPECT_EQ(r.queue->DescriptorPhysical[i], r.queue->StartPhysical + 32 * i) << r.name << i;
      // Links are physical addresses and the last one wraps: in the low ring descriptor 7 gives (7
      // + 1) % 8 = 0 and points back to the start.
      ULONG next = r.queue->StartPhysical + 32 * ((i + 1) % r.descriptors);
      EXPECT_EQ(r.queue->Start[i].NextDescriptor, next) << r.name << " descriptor " << i;
    }
  }
  // Only the high half of Control is compared; the low half is left open.
  EXPECT_EQ(adapter_->BeaconRing.Start[0].Control >> 16, 0x3000u);
  EXPECT_EQ(adapter_->BeaconRing.Start[0].BufferAddress,
            adapter_->BeaconBuffers[0].Physical.u.LowPart);
  // Receive descriptors are 16 bytes, half the size of transmit ones: 8 * 16 + 255 = 383.
  EXPECT_EQ(adapter_->RxRingMemory.Length, kRxDescs * 16u + 255);
  EXPECT_EQ(adapter_->RxRingStartPhysical % 256, 0u);

  // Tcbs: a circle per ring, eight header slices each taken in order from
  // one block (46 bytes for the low ring, then 32), the low ones with an
  // 8-byte MIC slice.
  struct TcbCase {
    const TxQueue* queue;
    ULONG tcbs;
    ULONG slice;
    UCHAR high, normal;
  } const tcbRings[] = {{&adapter_->TxLowQueue, kLowTcbs, 46, 0, 0},
                        {&adapter_->TxNormalQueue, kNormalTcbs, 32, 0, 1},
                        {&adapter_->TxHighQueue, kHighTcbs, 32, 1, 0}};
  ULONG sliceBase = adapter_->HeaderSliceBlock.Physical.u.LowPart;
  // Runs on through all three rings without a reset, so a gap or an overlap between two slices,
  // Tcbs or rings puts every later comparison out.
  ULONG offset = 0;
  for (const TcbCase& r : tcbRings) {
    // The state of an empty ring: both positions at the first Tcb, none in use, and all
    // descriptors free.
    EXPECT_EQ(r.queue->NextToUse, r.queue->Tcbs);
    EXPECT_EQ(r.queue->NextToComplete, r.queue->Tcbs);
    EXPECT_EQ(r.queue->TcbsInUse, 0);
    EXPECT_EQ(r.queue->FreeDescriptors, r.queue->NumDescriptors);
    for (ULONG t = 0; t < r.tcbs; ++t) {
      const Tcb& tcb = r.queue->Tcbs[t];
      EXPECT_EQ(tcb.Next, &r.queue->Tcbs[(t + 1) % r.tcbs]);
      EXPECT_EQ(tcb.HighQueue, r.high);
      EXPECT_EQ(tcb.NormalQueue, r.normal);
      for (ULONG s = 0; s < kTcbHeaderSlices; ++s) {
        EXPECT_EQ(tcb.Fragments[s].HeaderPhysical.QuadPart, sliceBase + offset);
        EXPECT_EQ(tcb.Fragments[s].HeaderLength, r.slice);
        // The view and the fragment must name the same memory, or a header written through one
        // would not be what the other describes.
        EXPECT_EQ(tcb.HeaderViews[s].Virtual, tcb.Fragments[s].HeaderVirtual);
        offset += r.slice;
      }
      if (r.queue == &adapter_->TxLowQueue) {
        // MIC slices follow the same scheme in a block of their own: low Tcb 3 has its slice at
        // offset 24.
        EXPECT_EQ(tcb.MicPhysical.QuadPart, adapter_->MicSliceBlock.Physical.u.LowPart + 8 * t);
      } else {
        EXPECT_EQ(tcb.MicVirtual, nullptr);
      }
    }
  }
  // The low ring uses 4 * 8 * 46 = 1472 bytes, the normal 5 * 8 * 32 = 1280 and the high 6 * 8 *
  // 32 = 1536, together 4288. The block may be larger but not smaller.
  EXPECT_LE(offset, adapter_->HeaderSliceBlock.Length);
}

TEST_F(SharedMemoryTest, AResetLeavesTheBeaconRingAlone) {
  NewAdapter();
  ASSERT_EQ(MpAllocateSharedResources(adapter_), NDIS_STATUS_SUCCESS);
  MpInitTransmitRings(adapter_);
  adapter_->BeaconRing.Start[0].Control = 0x80000000;  // the chip owns it now
  // Leaves the low ring as if in use, with a marked descriptor and a single free one, so that the
  // second call has something to undo.
  adapter_->TxLowQueue.Start[3].Control = 0x80000000;
  adapter_->TxLowQueue.FreeDescriptors = 1;
  // Set before the second call, which must then rebuild the low ring while keeping the beacon
  // descriptor.
  adapter_->ResetActive = TRUE;
  MpInitTransmitRings(adapter_);
  EXPECT_EQ(adapter_->BeaconRing.Start[0].Control, 0x80000000u);
  EXPECT_EQ(adapter_->TxLowQueue.Start[3].Control, 0u);
  EXPECT_EQ(adapter_->TxLowQueue.FreeDescriptors, kLowDescs);
}

// Adds the receive side: Ready does the shared set-up but stops short of MpAllocateReceiveBuffers,
// so a test can first make buffers scarce or arm a fault.
class ReceiveBuffersTest : public SharedMemoryTest {
 protected:
  void Ready() {
    NewAdapter();
    ASSERT_EQ(MpAllocateSharedResources(adapter_), NDIS_STATUS_SUCCESS);
  }
  // Takes NDIS buffers from the receive buffer pool so that only `left`
  // can still be had.
  void LeaveReceiveBuffers(UINT left) {
    // Takes kRxBufferPoolDescriptors - left buffers, which leaves the right number only while the
    // pool is untouched. So it is called after Ready and before MpAllocateReceiveBuffers.
    for (UINT i = left; i < kRxBufferPoolDescriptors; ++i) {
      NDIS_STATUS status;
      PNDIS_BUFFER buffer = nullptr;
      NdisAllocateBuffer(&status, &buffer, adapter_->RxBufferPool, &handleTarget_, 1);
      ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
      taken_.push_back(buffer);
    }
  }
  // Goes before Release, because the buffers come from a pool that the adapter owns and that is
  // freed with it.
  void GiveBack() {
    for (PNDIS_BUFFER b : taken_) NdisFreeBuffer(b);
    taken_.clear();
  }
  std::vector<PNDIS_BUFFER> taken_;
};

TEST_F(ReceiveBuffersTest, AttachesToTheRingUntilItIsFull) {
  Ready();
  ASSERT_EQ(MpAllocateReceiveBuffers(adapter_), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(adapter_->TotalRfdCount, kRfds);
  // Of the 10 Rfds, 8 fill the ring and 2 stay on the free list, with no receive descriptor left
  // over.
  EXPECT_EQ(adapter_->RfdRingList.Count, kRxDescs);
  EXPECT_EQ(adapter_->RfdFreeList.Count, kRfds - kRxDescs);
  EXPECT_EQ(adapter_->RxFreeDescriptors, 0u);
  ULONG index = 0;
  // The list is circular, so the walk ends on coming back to the head. Its order must be the ring
  // order, since index counts along with it.
  for (LIST_ENTRY* e = adapter_->RfdRingList.Head.Flink; e != &adapter_->RfdRingList.Head;
       e = e->Flink, ++index) {
    Rfd* rfd = ContainingRecord<Rfd>(e, offsetof(Rfd, Link));
    const RxDescriptor& d = adapter_->RxRingStart[index];
    EXPECT_EQ(rfd->DescriptorIndex, index);
    EXPECT_EQ(d.BufferAddress, rfd->BufferPhysical.u.LowPart);
    EXPECT_EQ(d.Status & 0xFFFF, 0x0960u) << index;
    // Descriptor 7, the last of the ring, carries the additional bit 0x4000; the others must not
    // have it.
    EXPECT_EQ(d.Status >> 16, index + 1 == kRxDescs ? 0xF000u : 0xB000u) << index;
    // The way back from a packet to its Rfd, needed when only the packet is at hand.
    EXPECT_EQ(MpRfdOfPacket(rfd->Packet), rfd);
    EXPECT_EQ(NDIS_GET_PACKET_HEADER_SIZE(rfd->Packet), 14u);
    PNDIS_BUFFER first = nullptr;
    UINT total = 0;
    NdisQueryPacket(rfd->Packet, nullptr, nullptr, &first, &total);
    EXPECT_EQ(first, rfd->Buffer);
    EXPECT_EQ(total, 1514u);
  }
  // Without this an empty or short list would pass, as the checks above would simply run fewer
  // times.
  EXPECT_EQ(index, kRxDescs);
}

TEST_F(ReceiveBuffersTest, FiveObtainableRfdsAreEnoughFourAreNot) {
  struct Case {
    // Both figures are below the 10 Rfds asked for, so success does not require the full number;
    // the lower limit lies between 4 and 5.
    UINT obtainable;
    NDIS_STATUS status;
  } const cases[] = {{5, NDIS_STATUS_SUCCESS}, {4, NDIS_STATUS_RESOURCES}};
  for (const Case& c : cases) {
    NextCase();
    Ready();
    LeaveReceiveBuffers(c.obtainable);
    EXPECT_EQ(MpAllocateReceiveBuffers(adapter_), c.status) << c.obtainable;
    // Holds in the failing case too: the four Rfds obtained stay counted and are left for
    // MpFreeAdapter to release.
    EXPECT_EQ(adapter_->TotalRfdCount, c.obtainable);
    if (c.status == NDIS_STATUS_SUCCESS) {
      EXPECT_TRUE(Entries().empty());
    } else {
      ExpectOneOutOfResources(Entries(), kFailNdisBuffer, "last failure: the NDIS buffer");
    }
    GiveBack();
    Release();
  }
}

TEST_F(ReceiveBuffersTest, EachKindOfRfdFailureIsTheLastValueLogged) {
  struct Case {
    void (*inject)(AdapterContext* adapter);
    ULONG value;
    const char* why;
  } const cases[] = {
      {[](AdapterContext*) { kernel::FailAllocationsWithTag(kRfdPoolTag); }, kFailLookaside,
       "no lookaside block"},
      {[](AdapterContext* adapter) {
         // Reduces the request to a single Rfd, so the one failed allocation decides the result.
         // With ten, later attempts could still reach the minimum of five.
         adapter->NumRfd = 1;
         kernel::FailNthSharedAllocation(1);
       },
       kFailSharedMemory, "no receive buffer"},
  };
  for (const Case& c : cases) {
    NextCase();
    Ready();
    // Injected after Ready, so the fault meets the receive buffers and not the shared set-up.
    c.inject(adapter_);
    EXPECT_EQ(MpAllocateReceiveBuffers(adapter_), NDIS_STATUS_RESOURCES) << c.why;
    kernel::ClearMemoryFaults();
    EXPECT_EQ(adapter_->TotalRfdCount, 0u) << c.why;
    ExpectOneOutOfResources(Entries(), c.value, c.why);
    Release();
  }
}

TEST_F(ReceiveBuffersTest, FreeAdapterReleasesEveryRfdWithItsPacketAndBuffer) {
  Ready();
  ASSERT_EQ(MpAllocateReceiveBuffers(adapter_), NDIS_STATUS_SUCCESS);
  // More than one block per Rfd beyond the baseline, since the rings and the other set-up blocks
  // count as well. This shows that there was something to release before Release checks that
  // nothing is left.
  ASSERT_GT(kernel::LiveSharedBlocks(), baseline_ + kRfds);
  Release();  // checks that no block, lookaside entry or pool user is left
  EXPECT_TRUE(kernel::Violations().empty()) << kernel::DescribeViolations();
}

TEST_F(ReceiveBuffersTest, ChainCopyRefusesWhatDoesNotFit) {
  Ready();
  ASSERT_EQ(MpAllocateReceiveBuffers(adapter_), NDIS_STATUS_SUCCESS);
  // The two Rfds that did not fit on the ring; taking them from the free list leaves the
  // descriptors alone.
  Rfd* first = ContainingRecord<Rfd>(adapter_->RfdFreeList.Head.Flink, offsetof(Rfd, Link));
  Rfd* second = ContainingRecord<Rfd>(first->Link.Flink, offsetof(Rfd, Link));
  // The amount to copy comes from the NDIS buffer lengths, here 100 + 50 = 150 bytes.
  NdisAdjustBufferLength(first->Buffer, 100);
  NdisAdjustBufferLength(second->Buffer, 50);
  for (UINT i = 0; i < 100; ++i) first->BufferVirtual[i] = UCHAR(i);
  // Values 200 to 249 still fit a UCHAR and do not occur in the first buffer's 0 to 99, so the
  // join is easy to find.
  for (UINT i = 0; i < 50; ++i) second->BufferVirtual[i] = UCHAR(200 + i);
  first->ChainNext = second;

  std::vector<UCHAR> out(150, 0);
  // One byte short: the copy is refused with -1 and capacity keeps its value.
  ULONG capacity = 149;
  EXPECT_EQ(MpCopyRfdChain(first, out.data(), &capacity), -1);
  EXPECT_EQ(capacity, 149u);

  // An exact fit is accepted. Bytes 99 and 100 are the two sides of the join, and byte 149 is the
  // last one copied.
  capacity = 150;
  EXPECT_EQ(MpCopyRfdChain(first, out.data(), &capacity), 150);
  EXPECT_EQ(capacity, 150u);
  EXPECT_EQ(out[99], 99);
  EXPECT_EQ(out[100], 200);
  EXPECT_EQ(out[149], 249);
  // Undoes the link made by hand before TearDown frees the adapter and its Rfds.
  first->ChainNext = nullptr;
}

TEST_F(SharedMemoryTest, ShortScatterGatherElementsNeedACopy) {
  // No shared set-up is needed, as the check uses the adapter only for its two counters. All cases
  // share this one adapter, so the counters add up.
  NewAdapter();
  struct Case {
    // The limit lies between 4 and 5 bytes, and one short element is enough to demand a copy, even
    // when it comes last after a long one.
    std::vector<ULONG> lengths;
    BOOLEAN needsCopy;
  } const cases[] = {
      {{5, 1500}, FALSE},
      {{1500, 4}, TRUE},
      {{0}, TRUE},
  };
  for (const Case& c : cases) {
    // The list has a variable length, so raw bytes are sized for the header and its elements. The
    // vector zeroes them, which leaves the fields not set below at 0.
    std::vector<UCHAR> storage(sizeof(SCATTER_GATHER_LIST) +
                               c.lengths.size() * sizeof(SCATTER_GATHER_ELEMENT));
    auto* list = reinterpret_cast<SCATTER_GATHER_LIST*>(storage.data());
    list->NumberOfElements = static_cast<ULONG>(c.lengths.size());
    for (size_t i = 0; i < c.lengths.size(); ++i) list->Elements[i].Length = c.lengths[i];
    EXPECT_EQ(MpCheckScatterGatherList(adapter_, list), c.needsCopy);
  }
  // One list of the three can go directly, and the other two need a copy.
  EXPECT_EQ(adapter_->SgDirectCount, 1u);
  EXPECT_EQ(adapter_->SgNeedsCopyCount, 2u);
}

}  // namespace
