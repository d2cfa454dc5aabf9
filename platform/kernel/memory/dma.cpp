// Scatter-gather DMA and map registers: requests answered by the host's
// policy, and the record of what each miniport holds. A map register is a
// bounce block of shared memory as large as the largest mapping: mapping a
// buffer for the device copies its bytes there, completing a mapping from
// the device copies them back.
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "platform/kernel/execution/checking.h"
#include "platform/kernel/memory/dma_control.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/ndis/ndis_dma.h"
#include "platform/kernel/ndis/ndis_memory.h"
#include "platform/kernel/ndis/ndis_status.h"

namespace kernel {

namespace {

struct MapRegister {
  PVOID host = nullptr;
  NDIS_PHYSICAL_ADDRESS physical{};
  PNDIS_BUFFER mapped = nullptr;  // the buffer mapped through it now
  // Kept from the start of the mapping because the completing call is not told the direction, and
  // only a mapping from the device copies back.
  bool toDevice = false;
};

struct MiniportDma {
  DmaState state;
  std::vector<MapRegister> registers;
};

// mutex guards the whole record. refusalsLeft is a countdown separate from policy, so using it up
// leaves the policy as it was set.
struct DmaRecords {
  std::mutex mutex;
  DmaPolicy policy;
  unsigned refusalsLeft = 0;
  std::map<NDIS_HANDLE, MiniportDma> miniports;
};
// Allocated once and never deleted, so the records stay usable while other static objects are
// being destroyed at exit.
DmaRecords& Records() {
  static DmaRecords* records = new DmaRecords;
  return *records;
}

// The caller holds the records' mutex. Each block is freed with MapRegisterMapping as its length,
// so that field may be cleared only after the loop. The scatter-gather fields and the request
// count are kept.
void FreeRegisters(NDIS_HANDLE miniport, MiniportDma& dma) {
  for (MapRegister& r : dma.registers) {
    NdisMFreeSharedMemory(miniport, dma.state.MapRegisterMapping, FALSE, r.host, r.physical);
  }
  dma.registers.clear();
  dma.state.MapRegisters = 0;
  dma.state.MapRegisterMapping = 0;
}

// The register a mapping call names, or null (with a violation) when the
// miniport does not hold it.
MapRegister* Register(NDIS_HANDLE miniport, ULONG index, const char* call) {
  // The caller holds the mutex and must keep it while using the result, which points into the
  // registers vector. find is used so that a bad handle does not create a record.
  auto found = Records().miniports.find(miniport);
  if (found == Records().miniports.end() || index >= found->second.registers.size()) {
    char text[96];
    std::snprintf(text, sizeof text, "%s through map register %lu, which is not held", call,
                  static_cast<unsigned long>(index));
    ReportViolation(ViolationKind::BadFree, text);
    return nullptr;
  }
  return &found->second.registers[index];
}

}  // namespace

// Restarts the countdown of refusals. Map registers already granted are not touched.
void SetDmaPolicy(const DmaPolicy& policy) {
  std::lock_guard<std::mutex> lock(Records().mutex);
  Records().policy = policy;
  Records().refusalsLeft = policy.MapRegisterRefusals;
}

// Returns a copy taken under the lock; a miniport with no record gets a default state.
DmaState DmaStateOf(NDIS_HANDLE miniport) {
  std::lock_guard<std::mutex> lock(Records().mutex);
  auto found = Records().miniports.find(miniport);
  return found == Records().miniports.end() ? DmaState{} : found->second.state;
}

void ResetDma() {
  std::lock_guard<std::mutex> lock(Records().mutex);
  Records().policy = DmaPolicy{};
  Records().refusalsLeft = 0;
  // The registers are freed before the map is cleared, because their addresses are kept only in
  // these records.
  for (auto& [miniport, dma] : Records().miniports) FreeRegisters(miniport, dma);
  Records().miniports.clear();
}

}  // namespace kernel

NDIS_STATUS NdisMInitializeScatterGatherDma(NDIS_HANDLE miniportAdapterHandle,
                                            BOOLEAN dma64BitAddresses,
                                            ULONG maximumPhysicalMapping) {
  kernel::detail::CheckCallLevel("NdisMInitializeScatterGatherDma");
  kernel::DmaRecords& records = kernel::Records();
  std::lock_guard<std::mutex> lock(records.mutex);
  // Refused before the lookup below, which would create a record for the miniport.
  if (records.policy.RefuseScatterGather) return NDIS_STATUS_RESOURCES;
  kernel::DmaState& state = records.miniports[miniportAdapterHandle].state;
  state.ScatterGather = true;
  state.MaximumMapping = maximumPhysicalMapping;
  return NDIS_STATUS_SUCCESS;
}

NDIS_STATUS NdisMAllocateMapRegisters(NDIS_HANDLE miniportAdapterHandle, UINT dmaChannel,
                                      UCHAR dmaSize, ULONG baseMapRegistersNeeded,
                                      ULONG maximumPhysicalMapping) {
  kernel::detail::CheckCallLevel("NdisMAllocateMapRegisters");
  kernel::DmaRecords& records = kernel::Records();
  std::lock_guard<std::mutex> lock(records.mutex);
  kernel::MiniportDma& dma = records.miniports[miniportAdapterHandle];
  // Counted before the policy is asked, so refused requests show in the state as well.
  dma.state.MapRegisterRequests += 1;
  if (records.refusalsLeft != 0) {
    // With 2 refusals left, two calls fail and the third goes on to allocate. kRefuseAlways is
    // never counted down, so it does not run out.
    if (records.refusalsLeft != kernel::DmaPolicy::kRefuseAlways) records.refusalsLeft -= 1;
    return NDIS_STATUS_RESOURCES;
  }
  // A new request replaces the registers held so far. This has to precede the new mapping size,
  // since the old blocks are freed with the old one.
  kernel::FreeRegisters(miniportAdapterHandle, dma);
  // Set before the loop because the cleanup after a failed allocation uses it as the length to
  // free.
  dma.state.MapRegisterMapping = maximumPhysicalMapping;
  for (ULONG i = 0; i < baseMapRegistersNeeded; ++i) {
    kernel::MapRegister r;
    NdisMAllocateSharedMemory(miniportAdapterHandle, maximumPhysicalMapping, FALSE, &r.host,
                              &r.physical);
    // All or nothing: if the third of four blocks fails, the two already in the vector are freed
    // and the miniport holds none. The failed one was never added.
    if (r.host == nullptr) {
      kernel::FreeRegisters(miniportAdapterHandle, dma);
      return NDIS_STATUS_RESOURCES;
    }
    dma.registers.push_back(r);
  }
  dma.state.MapRegisters = baseMapRegistersNeeded;
  return NDIS_STATUS_SUCCESS;
}

void NdisMFreeMapRegisters(NDIS_HANDLE miniportAdapterHandle) {
  kernel::detail::CheckCallLevel("NdisMFreeMapRegisters");
  kernel::DmaRecords& records = kernel::Records();
  std::lock_guard<std::mutex> lock(records.mutex);
  auto found = records.miniports.find(miniportAdapterHandle);
  // Freeing for a miniport without a record does nothing. For a known one the record itself stays,
  // so its request count can still be read.
  if (found == records.miniports.end()) return;
  kernel::FreeRegisters(miniportAdapterHandle, found->second);
}

void NdisMStartBufferPhysicalMapping(NDIS_HANDLE miniportAdapterHandle, PNDIS_BUFFER buffer,
                                     ULONG physicalMapRegister, BOOLEAN writeToDevice,
                                     PNDIS_PHYSICAL_ADDRESS_UNIT physicalAddressArray,
                                     PUINT arraySize) {
  kernel::detail::CheckCallLevel("NdisMStartBufferPhysicalMapping");
  std::lock_guard<std::mutex> lock(kernel::Records().mutex);
  *arraySize = 0;
  kernel::MapRegister* r =
      kernel::Register(miniportAdapterHandle, physicalMapRegister, "NdisMStartBufferPhysicalMapping");
  if (r == nullptr) return;
  // A register has one bounce block, so a second mapping would overwrite the bytes of the first.
  // The early returns leave *arraySize at 0, which tells the caller that nothing was mapped.
  if (r->mapped != nullptr) {
    kernel::ReportViolation(kernel::ViolationKind::BufferTooLong,
                            "map register mapped again before its mapping was completed");
    return;
  }
  ULONG mapping = kernel::Records().miniports[miniportAdapterHandle].state.MapRegisterMapping;
  // The bounce block is exactly `mapping` bytes long, so a longer buffer would be copied past its
  // end. A buffer of the same length still fits.
  if (buffer->ByteCount > mapping) {
    kernel::ReportViolation(kernel::ViolationKind::BufferTooLong,
                            "buffer longer than the largest mapping of its map register");
    return;
  }
  // A mapping from the device copies nothing yet; its bytes are fetched on completion.
  if (writeToDevice) NdisMoveMemory(r->host, buffer->VirtualAddress, buffer->ByteCount);
  r->mapped = buffer;
  r->toDevice = writeToDevice != FALSE;
  // The device gets the address of the bounce block and not of the buffer. The block is one
  // contiguous piece, so one array entry is enough however the buffer lies in memory.
  physicalAddressArray[0] = {r->physical, buffer->ByteCount};
  *arraySize = 1;
}

void NdisMCompleteBufferPhysicalMapping(NDIS_HANDLE miniportAdapterHandle, PNDIS_BUFFER buffer,
                                        ULONG physicalMapRegister) {
  kernel::detail::CheckCallLevel("NdisMCompleteBufferPhysicalMapping");
  std::lock_guard<std::mutex> lock(kernel::Records().mutex);
  kernel::MapRegister* r = kernel::Register(miniportAdapterHandle, physicalMapRegister,
                                            "NdisMCompleteBufferPhysicalMapping");
  if (r == nullptr) return;
  // Also catches a mapping completed twice: the first completion cleared `mapped`, so it no longer
  // equals the buffer.
  if (r->mapped != buffer) {
    kernel::ReportViolation(kernel::ViolationKind::BadFree,
                            "mapping completed for a buffer not mapped through the register");
    return;
  }
  // Until this copy the buffer still holds its old contents, so a driver must complete the mapping
  // before it reads received data.
  if (!r->toDevice) NdisMoveMemory(buffer->VirtualAddress, r->host, buffer->ByteCount);
  // Makes the register available again; the next mapping through it is refused while this is set.
  r->mapped = nullptr;
}
