// The adapter's bus resources: the resource list built from the attached
// PCI function, port range registration and memory window mapping, each
// with a one-shot fault and a record of what is still held.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/kernel/hardware/hardware.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis_resources.h"
#include "platform/kernel/ndis/ndis_status.h"

namespace kernel {
namespace {

// Gives a miniport its bus resources from the attached PCI function and keeps count of what it
// still holds. A query builds the descriptor list, and port and memory requests are checked
// against the function's windows before they enter the ports and mappings maps; the release calls
// take them out again. Tests arm faults that the next matching call uses up, and read the live
// counts to find leaks. One mutex guards the faults and both maps.
struct ResourceState {
  std::mutex mutex;
  bool failQuery = false;
  bool failPorts = false;
  bool failMapping = false;
  std::vector<UCHAR> omitted;  // descriptor kinds the next list leaves out
  std::map<std::pair<NDIS_HANDLE, UINT>, UINT> ports;  // (adapter, first port) -> count
  // Keyed by the buffer's own address; the entry owns the memory handed to the miniport.
  std::map<PVOID, std::unique_ptr<unsigned char[]>> mappings;
};
ResourceState& State() {
  // Never deleted, so a release during static destruction still finds its maps.
  static ResourceState* state = new ResourceState;
  return *state;
}

// Takes a one-shot fault: true when it was armed.
bool Take(bool& fault) {
  // Reads and clears in one go, so the caller must hold the mutex or two calls could both take the
  // fault.
  bool armed = fault;
  fault = false;
  return armed;
}

}  // namespace

void FailNextResourceQuery() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().failQuery = true;
}
void FailNextPortRegistration() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().failPorts = true;
}
void FailNextIoSpaceMapping() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().failMapping = true;
}
void OmitFromNextResourceList(UCHAR resourceType) {
  std::lock_guard<std::mutex> lock(State().mutex);
  // Calls add up until a query takes the list: omitting port and then memory leaves only the
  // interrupt descriptor.
  State().omitted.push_back(resourceType);
}
void ClearResourceFaults() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().failQuery = State().failPorts = State().failMapping = false;
  State().omitted.clear();
}
size_t LivePortRanges() {
  std::lock_guard<std::mutex> lock(State().mutex);
  // Counts registered ranges, not ports: one range of 128 ports counts as 1.
  return State().ports.size();
}
size_t LiveIoSpaceMappings() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().mappings.size();
}

}  // namespace kernel

void NdisMQueryAdapterResources(PNDIS_STATUS status, NDIS_HANDLE wrapperConfigurationContext,
                                PNDIS_RESOURCE_LIST resourceList, PUINT bufferSize) {
  kernel::detail::CheckCallLevel("NdisMQueryAdapterResources");
  std::vector<UCHAR> omitted;
  {
    std::lock_guard<std::mutex> lock(kernel::State().mutex);
    // A failed query returns before the omissions are taken, so they still apply to the one after
    // it.
    if (kernel::Take(kernel::State().failQuery)) {
      *status = NDIS_STATUS_RESOURCES;
      return;
    }
    // Swapping with an empty vector takes the omissions and clears them in one step, and the rest
    // of the query runs without the lock.
    omitted.swap(kernel::State().omitted);
  }
  // The configuration context of an instance is its miniport handle.
  kernel::PciFunction* function = kernel::MiniportFunction(wrapperConfigurationContext);
  if (function == nullptr) {
    *status = NDIS_STATUS_ADAPTER_NOT_FOUND;
    return;
  }
  // Reports the size needed, so the caller can allocate that much and ask again.
  if (*bufferSize < kAdapterResourceListBytes) {
    *bufferSize = kAdapterResourceListBytes;
    *status = NDIS_STATUS_RESOURCES;
    return;
  }
  kernel::PciResources resources = function->Resources();
  // Zeroes the fields that are not set below.
  std::memset(resourceList, 0, kAdapterResourceListBytes);
  resourceList->Version = 1;
  resourceList->Revision = 1;
  resourceList->Count = kAdapterResourceDescriptors;
  CM_PARTIAL_RESOURCE_DESCRIPTOR* d = resourceList->PartialDescriptors;
  d[0].Type = CmResourceTypePort;
  d[0].u.Port.Start.QuadPart = resources.IoBase;
  d[0].u.Port.Length = resources.IoLength;
  d[1].Type = CmResourceTypeInterrupt;
  d[1].ShareDisposition = CmResourceShareShared;
  d[1].Flags = CM_RESOURCE_INTERRUPT_LEVEL_SENSITIVE;
  d[1].u.Interrupt.Level = resources.InterruptLevel;
  d[1].u.Interrupt.Vector = resources.InterruptLevel;
  d[1].u.Interrupt.Affinity = 1;
  d[2].Type = CmResourceTypeMemory;
  d[2].u.Memory.Start.QuadPart = resources.MemoryBase;
  d[2].u.Memory.Length = resources.MemoryLength;
  // Leave out the kinds a test asked to omit, keeping the others in order.
  ULONG kept = 0;
  for (ULONG i = 0; i < kAdapterResourceDescriptors; ++i) {
    // Omitting the port moves the interrupt to slot 0 and memory to slot 1; the count becomes 2
    // and slot 2 is cleared.
    if (std::find(omitted.begin(), omitted.end(), d[i].Type) != omitted.end()) continue;
    if (kept != i) d[kept] = d[i];
    ++kept;
  }
  // Clears the stale copies that the shift left behind the kept entries.
  for (ULONG i = kept; i < kAdapterResourceDescriptors; ++i) d[i] = CM_PARTIAL_RESOURCE_DESCRIPTOR{};
  resourceList->Count = kept;
  *bufferSize = kAdapterResourceListBytes;
  *status = NDIS_STATUS_SUCCESS;
}

NDIS_STATUS NdisMRegisterIoPortRange(PVOID* portOffset, NDIS_HANDLE miniportAdapterHandle,
                                     UINT initialPort, UINT numberOfPorts) {
  kernel::detail::CheckCallLevel("NdisMRegisterIoPortRange");
  *portOffset = nullptr;
  kernel::PciFunction* function = kernel::MiniportFunction(miniportAdapterHandle);
  std::lock_guard<std::mutex> lock(kernel::State().mutex);
  // The fault is taken before the arguments are checked, so a bad request uses it up as well.
  if (kernel::Take(kernel::State().failPorts)) return NDIS_STATUS_RESOURCES;
  if (function == nullptr) return NDIS_STATUS_RESOURCE_CONFLICT;
  kernel::PciResources resources = function->Resources();
  // The range must lie wholly inside the I/O window. With base 0x1000 and length 0x80, 16 ports
  // from 0x1070 end exactly at 0x1080 and pass, while 17 are refused. Adding in 64 bits keeps a
  // high port number from wrapping round to a small one.
  if (numberOfPorts == 0 || initialPort < resources.IoBase ||
      uint64_t{initialPort} + numberOfPorts > uint64_t{resources.IoBase} + resources.IoLength) {
    return NDIS_STATUS_RESOURCE_CONFLICT;
  }
  // The same first port registered twice by one adapter is refused, and the first count stays.
  auto [it, added] = kernel::State().ports.try_emplace({miniportAdapterHandle, initialPort}, numberOfPorts);
  if (!added) return NDIS_STATUS_RESOURCE_CONFLICT;
  // Ports are absolute: the range is addressed by its own port numbers.
  *portOffset = reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(initialPort));
  return NDIS_STATUS_SUCCESS;
}

void NdisMDeregisterIoPortRange(NDIS_HANDLE miniportAdapterHandle, UINT initialPort,
                                UINT numberOfPorts, PVOID portOffset) {
  kernel::detail::CheckCallLevel("NdisMDeregisterIoPortRange");
  std::lock_guard<std::mutex> lock(kernel::State().mutex);
  auto it = kernel::State().ports.find({miniportAdapterHandle, initialPort});
  // Only a release with the registered count removes the range; a mismatch leaves it live, where
  // LivePortRanges still shows it.
  if (it != kernel::State().ports.end() && it->second == numberOfPorts) kernel::State().ports.erase(it);
}

NDIS_STATUS NdisMMapIoSpace(PVOID* virtualAddress, NDIS_HANDLE miniportAdapterHandle,
                            NDIS_PHYSICAL_ADDRESS physicalAddress, UINT length) {
  kernel::detail::CheckCallLevel("NdisMMapIoSpace");
  *virtualAddress = nullptr;
  kernel::PciFunction* function = kernel::MiniportFunction(miniportAdapterHandle);
  std::lock_guard<std::mutex> lock(kernel::State().mutex);
  if (kernel::Take(kernel::State().failMapping)) return NDIS_STATUS_RESOURCES;
  if (function == nullptr || length == 0) return NDIS_STATUS_RESOURCE_CONFLICT;
  kernel::PciResources resources = function->Resources();
  uint64_t start = static_cast<uint64_t>(physicalAddress.QuadPart);
  // Same rule as for ports: the mapping may end exactly at the window's end but not beyond it.
  if (start < resources.MemoryBase ||
      start + length > uint64_t{resources.MemoryBase} + resources.MemoryLength) {
    return NDIS_STATUS_RESOURCE_CONFLICT;
  }
  // Register access goes through the ports; the mapping is host memory of
  // the window's length that stands for it.
  auto view = std::make_unique<unsigned char[]>(length);
  // Read before the move, which hands the buffer to the map and leaves view empty.
  PVOID address = view.get();
  kernel::State().mappings.emplace(address, std::move(view));
  *virtualAddress = address;
  return NDIS_STATUS_SUCCESS;
}

void NdisMUnmapIoSpace(NDIS_HANDLE miniportAdapterHandle, PVOID virtualAddress, UINT length) {
  kernel::detail::CheckCallLevel("NdisMUnmapIoSpace");
  std::lock_guard<std::mutex> lock(kernel::State().mutex);
  // Erasing the entry frees the host memory, so the miniport must not use the address afterwards.
  // An unknown address is ignored.
  kernel::State().mappings.erase(virtualAddress);
}
