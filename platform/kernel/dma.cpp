// Scatter-gather DMA and map registers: requests answered by the host's
// policy, and the record of what each miniport holds.
#include <map>
#include <mutex>

#include "platform/kernel/dma_control.h"
#include "platform/kernel/ndis_dma.h"
#include "platform/kernel/ndis_status.h"

namespace kernel {

namespace {

// Answers scatter-gather and map register requests from a settable policy and records, per
// miniport handle, what was granted. SetDmaPolicy loads the policy and its refusal countdown, the
// NDIS entry points consult them and update the record, and DmaStateOf hands out a copy. One mutex
// guards all of it, and each function holds it for its whole body.
struct DmaRecords {
  std::mutex mutex;
  DmaPolicy policy;
  // Counted down here so that the policy itself stays as it was set.
  unsigned refusalsLeft = 0;
  std::map<NDIS_HANDLE, DmaState> miniports;
};
DmaRecords& Records() {
  // Never deleted, so calls made during static destruction still find it.
  static DmaRecords* records = new DmaRecords;
  return *records;
}

}  // namespace

// Restarts the refusal countdown but keeps the miniport records.
void SetDmaPolicy(const DmaPolicy& policy) {
  std::lock_guard<std::mutex> lock(Records().mutex);
  Records().policy = policy;
  Records().refusalsLeft = policy.MapRegisterRefusals;
}

// An unknown handle yields a default state and gains no entry.
DmaState DmaStateOf(NDIS_HANDLE miniport) {
  std::lock_guard<std::mutex> lock(Records().mutex);
  auto found = Records().miniports.find(miniport);
  return found == Records().miniports.end() ? DmaState{} : found->second;
}

void ResetDma() {
  std::lock_guard<std::mutex> lock(Records().mutex);
  Records().policy = DmaPolicy{};
  Records().refusalsLeft = 0;
  Records().miniports.clear();
}

}  // namespace kernel

NDIS_STATUS NdisMInitializeScatterGatherDma(NDIS_HANDLE miniportAdapterHandle,
                                            BOOLEAN dma64BitAddresses,
                                            ULONG maximumPhysicalMapping) {
  kernel::DmaRecords& records = kernel::Records();
  std::lock_guard<std::mutex> lock(records.mutex);
  // Refused before the map is touched, so a refusal leaves no record.
  if (records.policy.RefuseScatterGather) return NDIS_STATUS_RESOURCES;
  kernel::DmaState& state = records.miniports[miniportAdapterHandle];
  state.ScatterGather = true;
  state.MaximumMapping = maximumPhysicalMapping;
  return NDIS_STATUS_SUCCESS;
}

NDIS_STATUS NdisMAllocateMapRegisters(NDIS_HANDLE miniportAdapterHandle, UINT dmaChannel,
                                      UCHAR dmaSize, ULONG baseMapRegistersNeeded,
                                      ULONG maximumPhysicalMapping) {
  kernel::DmaRecords& records = kernel::Records();
  std::lock_guard<std::mutex> lock(records.mutex);
  kernel::DmaState& state = records.miniports[miniportAdapterHandle];
  // Counted before the refusal check. With two refusals set, calls one and two fail, the third
  // succeeds, and the count reads 3.
  state.MapRegisterRequests += 1;
  if (records.refusalsLeft != 0) {
    // kRefuseAlways is a marker, not a count, so it must never be decremented.
    if (records.refusalsLeft != kernel::DmaPolicy::kRefuseAlways) records.refusalsLeft -= 1;
    return NDIS_STATUS_RESOURCES;
  }
  state.MapRegisters = baseMapRegistersNeeded;
  state.MapRegisterMapping = maximumPhysicalMapping;
  return NDIS_STATUS_SUCCESS;
}

void NdisMFreeMapRegisters(NDIS_HANDLE miniportAdapterHandle) {
  kernel::DmaRecords& records = kernel::Records();
  std::lock_guard<std::mutex> lock(records.mutex);
  auto found = records.miniports.find(miniportAdapterHandle);
  if (found == records.miniports.end()) return;
  // The entry stays, which keeps the request count and scatter-gather flag readable after the
  // free.
  found->second.MapRegisters = 0;
  found->second.MapRegisterMapping = 0;
}
