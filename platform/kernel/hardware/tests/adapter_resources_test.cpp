// The adapter-resource calls: the resource list of the adapter's function,
// port range registration and memory window mapping, each with its
// injected failure, and nothing left registered or mapped.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/tests/checked_environment.h"
#include "platform/kernel/tests/probe_miniport.h"

namespace kernel::testing {
namespace {

// The ports run from 0xD000 to 0xD0FF and the memory window from 0xFEB00000 to 0xFEB003FF. The
// cases below probe these edges.
constexpr uint32_t kIoBase = 0xD000, kIoLength = 0x100;
constexpr uint32_t kMemoryBase = 0xFEB00000, kMemoryLength = 0x400, kLevel = 11;

// A function with nothing behind its windows: reads give 0, writes vanish, and configuration calls
// claim a full transfer without touching the buffer. Only Resources() matters to these tests, as
// it supplies the values they expect back.
class WindowFunction : public PciFunction {
 public:
  uint32_t ReadConfig(uint32_t, void*, uint32_t length) override { return length; }
  uint32_t WriteConfig(uint32_t, const void*, uint32_t length) override { return length; }
  uint32_t ReadPort(uint32_t, unsigned) override { return 0; }
  void WritePort(uint32_t, uint32_t, unsigned) override {}
  uint32_t ReadMemory(uint32_t, unsigned) override { return 0; }
  void WriteMemory(uint32_t, uint32_t, unsigned) override {}
  PciResources Resources() const override {
    return {.IoBase = kIoBase, .IoLength = kIoLength, .MemoryBase = kMemoryBase,
            .MemoryLength = kMemoryLength, .InterruptLevel = kLevel};
  }
  void Attach(PhysicalMemory*, InterruptLine*) override {}
};

// Starts a probe miniport on a WindowFunction for each test, and afterwards checks that the test
// left no port range registered and no memory mapped.
class AdapterResourcesTest : public CheckedEnvironment {
 protected:
  void SetUp() override {
    CheckedEnvironment::SetUp();
    // Cleared before the probe starts, so that no fault armed earlier is pending during its start
    // or the test.
    ClearResourceFaults();
    miniport = StartProbe(probe, &function);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use miniport
    // without checking it.
    ASSERT_NE(miniport, nullptr);
  }
  void TearDown() override {
    // Counted before the base class tears down, so that nothing released there can hide a leak of
    // the test.
    EXPECT_EQ(LivePortRanges(), 0u);
    EXPECT_EQ(LiveIoSpaceMappings(), 0u);
    ClearResourceFaults();
    CheckedEnvironment::TearDown();
  }
  WindowFunction function;
  Probe probe;
  NDIS_HANDLE miniport = nullptr;
};

NDIS_PHYSICAL_ADDRESS Physical(uint64_t address) {
  NDIS_PHYSICAL_ADDRESS p{};
  p.QuadPart = static_cast<LONGLONG>(address);
  return p;
}

// Checks the fixed order port, interrupt, memory, which the indexes into d rely on. The single
// InterruptLevel of the function must appear as both level and vector.
TEST_F(AdapterResourcesTest, ResourceListHoldsPortInterruptAndMemoryIn184Bytes) {
  // Raw storage for the variable-length list, aligned to 8 bytes because it is accessed through
  // the list type, which holds 64-bit addresses.
  alignas(8) unsigned char buffer[184] = {};
  auto* list = reinterpret_cast<PNDIS_RESOURCE_LIST>(buffer);
  UINT size = sizeof buffer;
  // Preset to failure, so a call that never writes the status cannot pass.
  NDIS_STATUS status = NDIS_STATUS_FAILURE;
  NdisMQueryAdapterResources(&status, miniport, list, &size);
  ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
  // Fatal on mismatch, because the checks below read three descriptors.
  ASSERT_EQ(list->Count, 3u);
  const CM_PARTIAL_RESOURCE_DESCRIPTOR* d = list->PartialDescriptors;
  EXPECT_EQ(d[0].Type, CmResourceTypePort);
  EXPECT_EQ(d[0].u.Port.Start.QuadPart, kIoBase);
  EXPECT_EQ(d[0].u.Port.Length, kIoLength);
  EXPECT_EQ(d[1].Type, CmResourceTypeInterrupt);
  EXPECT_EQ(d[1].ShareDisposition, CmResourceShareShared);
  EXPECT_EQ(d[1].u.Interrupt.Level, kLevel);
  EXPECT_EQ(d[1].u.Interrupt.Vector, kLevel);
  EXPECT_EQ(d[2].Type, CmResourceTypeMemory);
  EXPECT_EQ(d[2].u.Memory.Start.QuadPart, kMemoryBase);
  EXPECT_EQ(d[2].u.Memory.Length, kMemoryLength);
}

// Arms two omissions before one query: they must add up, leaving only the interrupt, and both must
// be used up by that query, so the second one lists all three kinds again.
TEST_F(AdapterResourcesTest, OmittedKindsAreLeftOutOfTheNextListOnly) {
  // Queries afresh on each call and returns the descriptor types in list order, so the comparisons
  // cover order as well as presence.
  auto kinds = [&] {
    alignas(8) unsigned char buffer[184] = {};
    auto* list = reinterpret_cast<PNDIS_RESOURCE_LIST>(buffer);
    UINT size = sizeof buffer;
    NDIS_STATUS status = NDIS_STATUS_FAILURE;
    NdisMQueryAdapterResources(&status, miniport, list, &size);
    EXPECT_EQ(status, NDIS_STATUS_SUCCESS);
    std::vector<UCHAR> types;
    for (ULONG i = 0; i < list->Count; ++i) types.push_back(list->PartialDescriptors[i].Type);
    return types;
  };
  OmitFromNextResourceList(CmResourceTypePort);
  OmitFromNextResourceList(CmResourceTypeMemory);
  EXPECT_EQ(kinds(), std::vector<UCHAR>{CmResourceTypeInterrupt});
  EXPECT_EQ(kinds(), (std::vector<UCHAR>{CmResourceTypePort, CmResourceTypeInterrupt,
                                         CmResourceTypeMemory}));
}

// Each call of the table: what it returns with the fault set up before it.
struct Case {
  // Shown through SCOPED_TRACE, so a failure inside a shared helper names its row.
  std::string name;
  std::function<void()> arrange;
  // Runs the call, returns its status; leaves what it obtained released.
  std::function<NDIS_STATUS(NDIS_HANDLE)> call;
  NDIS_STATUS expected;
};

// Queries with a claimed buffer size and checks the size handed back. The real buffer is always
// 184 bytes, so size must not exceed that.
NDIS_STATUS Query(NDIS_HANDLE miniport, UINT size) {
  alignas(8) unsigned char buffer[184] = {};
  NDIS_STATUS status = NDIS_STATUS_FAILURE;
  UINT inOut = size;
  NdisMQueryAdapterResources(&status, miniport, reinterpret_cast<PNDIS_RESOURCE_LIST>(buffer), &inOut);
  if (status == NDIS_STATUS_SUCCESS) {
    EXPECT_EQ(inOut, kAdapterResourceListBytes);
  }
  // The size is checked on failure only when the buffer was too short. An injected failure with a
  // large enough buffer leaves inOut unchecked.
  if (size < kAdapterResourceListBytes && status != NDIS_STATUS_SUCCESS) {
    EXPECT_EQ(inOut, kAdapterResourceListBytes);  // tells the size needed
  }
  return status;
}

// Registers a port range and releases it again, checking the live count at each step. The counts
// are absolute, so no other range may be registered on entry.
NDIS_STATUS Ports(NDIS_HANDLE miniport, UINT first, UINT count) {
  // A non-null start value, so that finding nullptr after a failure proves the call cleared it.
  PVOID offset = reinterpret_cast<PVOID>(1);
  NDIS_STATUS status = NdisMRegisterIoPortRange(&offset, miniport, first, count);
  if (status != NDIS_STATUS_SUCCESS) {
    EXPECT_EQ(offset, nullptr);
    EXPECT_EQ(LivePortRanges(), 0u);
    return status;
  }
  // On success the offset is the first port number itself, so a driver can use it directly as the
  // base for raw port calls.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(offset), first);
  EXPECT_EQ(LivePortRanges(), 1u);
  NdisMDeregisterIoPortRange(miniport, first, count, offset);
  EXPECT_EQ(LivePortRanges(), 0u);
  return status;
}

// The counterpart of Ports for memory windows: the view starts non-null to show that a failure
// clears it, and a successful mapping is released before returning.
NDIS_STATUS Map(NDIS_HANDLE miniport, uint64_t address, UINT length) {
  PVOID view = reinterpret_cast<PVOID>(1);
  NDIS_STATUS status = NdisMMapIoSpace(&view, miniport, Physical(address), length);
  if (status != NDIS_STATUS_SUCCESS) {
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(LiveIoSpaceMappings(), 0u);
    return status;
  }
  EXPECT_NE(view, nullptr);
  EXPECT_EQ(LiveIoSpaceMappings(), 1u);
  std::memset(view, 0xA5, length);  // the whole length is usable
  NdisMUnmapIoSpace(miniport, view, length);
  EXPECT_EQ(LiveIoSpaceMappings(), 0u);
  return status;
}

// Runs the rows in order on one miniport, so each must leave nothing registered or mapped for the
// next. Injected faults give NDIS_STATUS_RESOURCES, while ranges outside the windows give
// NDIS_STATUS_RESOURCE_CONFLICT. The port row past the window asks for 0x101 ports at 0xD000, one
// more than the window holds; the memory row outside it asks for address 0, far below 0xFEB00000.
TEST_F(AdapterResourcesTest, CallsSucceedFailWhenInjectedAndReleaseWhatTheyTook) {
  const std::vector<Case> cases = {
      {"query", [] {}, [](NDIS_HANDLE m) { return Query(m, 184); }, NDIS_STATUS_SUCCESS},
      {"query injected", [] { FailNextResourceQuery(); }, [](NDIS_HANDLE m) { return Query(m, 184); },
       NDIS_STATUS_RESOURCES},
      {"query short buffer", [] {},
       [](NDIS_HANDLE m) { return Query(m, kAdapterResourceListBytes - 1); }, NDIS_STATUS_RESOURCES},
      {"ports", [] {}, [](NDIS_HANDLE m) { return Ports(m, kIoBase, kIoLength); }, NDIS_STATUS_SUCCESS},
      {"ports injected", [] { FailNextPortRegistration(); },
       [](NDIS_HANDLE m) { return Ports(m, kIoBase, kIoLength); }, NDIS_STATUS_RESOURCES},
      {"ports past the window", [] {},
       [](NDIS_HANDLE m) { return Ports(m, kIoBase, kIoLength + 1); }, NDIS_STATUS_RESOURCE_CONFLICT},
      {"map 37 bytes", [] {}, [](NDIS_HANDLE m) { return Map(m, kMemoryBase, 37); }, NDIS_STATUS_SUCCESS},
      {"map injected", [] { FailNextIoSpaceMapping(); },
       [](NDIS_HANDLE m) { return Map(m, kMemoryBase, 37); }, NDIS_STATUS_RESOURCES},
      {"map outside the window", [] {}, [](NDIS_HANDLE m) { return Map(m, 0, 37); },
       NDIS_STATUS_RESOURCE_CONFLICT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs right before the call, so a fault armed here meets the call of its own row.
    c.arrange();
    EXPECT_EQ(c.call(miniport), c.expected);
    // A fault is one-shot: the same call succeeds afterwards.
  }
  // Repeats the three successful calls once every failing row has run, showing that the failures
  // left the adapter usable.
  EXPECT_EQ(Query(miniport, 184), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(Ports(miniport, kIoBase, kIoLength), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(Map(miniport, kMemoryBase, 37), NDIS_STATUS_SUCCESS);
}

}  // namespace
}  // namespace kernel::testing
