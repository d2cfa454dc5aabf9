// The adapter's PCI function: its identity and revision from the first 64
// bytes of the configuration space, bus mastering switched on, the port
// range, interrupt and memory window of its resource list, and the PCI
// tuning of the command word, latency timer and cache line size.
#include <cstring>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/initialize.h"

namespace {

// Configuration space header.
constexpr ULONG kPciHeaderBytes = 64;
constexpr ULONG kPciVendorId = 0x00;
constexpr ULONG kPciDeviceId = 0x02;
constexpr ULONG kPciCommand = 0x04;
constexpr ULONG kPciRevisionId = 0x08;
constexpr ULONG kPciCacheLineSize = 0x0C;
constexpr ULONG kPciLatencyTimer = 0x0D;
constexpr ULONG kPciSubsystemVendorId = 0x2C;
constexpr ULONG kPciSubsystemId = 0x2E;

// Bits 2, 4 and 8 of the 16-bit command word; each is tested and set by mask so that the rest of
// the word keeps what the firmware or the system put there.
constexpr USHORT kPciCommandBusMaster = 0x0004;
constexpr USHORT kPciCommandMwi = 0x0010;
constexpr USHORT kPciCommandSerr = 0x0100;

// The latency timer counts PCI clocks, so 0x80 is 128 clocks. The cache line size register counts
// 32-bit words, so 8 means a 32-byte line.
constexpr UCHAR kTunedLatencyTimer = 0x80;
constexpr UCHAR kTunedCacheLineSize = 8;

// Configuration space is little-endian: bytes 0x34, 0x12 at the offset give 0x1234. The caller
// keeps offset + 1 inside the header.
USHORT HeaderWord(const UCHAR* header, ULONG offset) {
  return static_cast<USHORT>(header[offset] | header[offset + 1] << 8);
}

// Returns the status it is given, so that a failing step can log and leave in one statement; Code
// and Value go to the log entry only.
NDIS_STATUS LogAndFail(AdapterContext* Adapter, NDIS_ERROR_CODE Code, ULONG Value,
                       NDIS_STATUS Status) {
  NdisWriteErrorLogEntry(Adapter->MiniportHandle, Code, 1, Value);
  return Status;
}

// A short transfer counts as a failure, not just one of 0 bytes, so callers never use a partly
// filled buffer.
bool ReadConfig(AdapterContext* Adapter, ULONG Offset, void* Buffer, ULONG Length) {
  return NdisReadPciSlotInformation(Adapter->MiniportHandle, 0, Offset, Buffer, Length) == Length;
}

bool WriteConfig(AdapterContext* Adapter, ULONG Offset, void* Buffer, ULONG Length) {
  return NdisWritePciSlotInformation(Adapter->MiniportHandle, 0, Offset, Buffer, Length) == Length;
}

// Identity, revision and bus mastering; ADAPTER_NOT_FOUND on any failure.
NDIS_STATUS CheckConfigurationSpace(AdapterContext* Adapter) {
  constexpr NDIS_STATUS kNotFound = NDIS_STATUS_ADAPTER_NOT_FOUND;
  UCHAR header[kPciHeaderBytes] = {};
  if (!ReadConfig(Adapter, 0, header, sizeof header)) {
    return LogAndFail(Adapter, NDIS_ERROR_CODE_ADAPTER_NOT_FOUND, kFailConfigRead, kNotFound);
  }
  // Stored before the revision check, so the record holds the identity of the board even when the
  // start is refused.
  PciIdentityRecord& id = Adapter->PciIdentity;
  id.VendorId = HeaderWord(header, kPciVendorId);
  id.DeviceId = HeaderWord(header, kPciDeviceId);
  id.SubsystemVendorId = HeaderWord(header, kPciSubsystemVendorId);
  id.SubsystemId = HeaderWord(header, kPciSubsystemId);
  id.RevisionId = header[kPciRevisionId];
  if (id.RevisionId != kSupportedPciRevision) {
    return LogAndFail(Adapter, NDIS_ERROR_CODE_ADAPTER_NOT_FOUND, kFailRevision, kNotFound);
  }

  // Taken from the header already read. The changes below start from this value, which keeps the
  // other command bits.
  USHORT command = HeaderWord(header, kPciCommand);
  // Kept only when it was already on; nothing has set it at this point.
  Adapter->MemoryWriteInvalidate =
      (command & kPciCommandMwi) != 0 && Adapter->MemoryWriteInvalidate != 0 ? 1 : 0;

  if ((command & kPciCommandBusMaster) == 0) {
    command |= kPciCommandBusMaster;
    if (!WriteConfig(Adapter, kPciCommand, &command, sizeof command)) {
      return LogAndFail(Adapter, NDIS_ERROR_CODE_ADAPTER_NOT_FOUND, kFailConfigWrite, kNotFound);
    }
    // Read back because a completed write does not prove that the bit took effect; if it still
    // reads 0, the adapter cannot do DMA and the start fails.
    if (!ReadConfig(Adapter, kPciCommand, &command, sizeof command)) {
      return LogAndFail(Adapter, NDIS_ERROR_CODE_ADAPTER_NOT_FOUND, kFailConfigRead, kNotFound);
    }
    if ((command & kPciCommandBusMaster) == 0) {
      return LogAndFail(Adapter, NDIS_ERROR_CODE_ADAPTER_DISABLED, kFailBusMaster, kNotFound);
    }
  }
  return NDIS_STATUS_SUCCESS;
}

}  // namespace

NDIS_STATUS MpFindPciResources(AdapterContext* Adapter, NDIS_HANDLE WrapperConfigurationContext) {
  // Comes first, so that a board of another revision is turned away before its resources are
  // queried.
  if (NDIS_STATUS status = CheckConfigurationSpace(Adapter); status != NDIS_STATUS_SUCCESS) {
    return status;
  }

  // Aligned storage for the list the query fills.
  alignas(CM_PARTIAL_RESOURCE_LIST) UCHAR buffer[kResourceListBufferBytes] = {};
  auto* list = reinterpret_cast<PNDIS_RESOURCE_LIST>(buffer);
  UINT size = sizeof buffer;
  NDIS_STATUS status = NDIS_STATUS_FAILURE;
  NdisMQueryAdapterResources(&status, WrapperConfigurationContext, list, &size);
  if (status != NDIS_STATUS_SUCCESS) {
    return LogAndFail(Adapter, NDIS_ERROR_CODE_RESOURCE_CONFLICT, kFailResourceQuery, status);
  }

  // Only the descriptors that lie inside the buffer are read.
  const ULONG fits = (sizeof buffer - offsetof(CM_PARTIAL_RESOURCE_LIST, PartialDescriptors)) /
                     sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR);
  // The count comes from the list itself, so it is capped by what the buffer can hold before it
  // bounds the loop.
  const ULONG count = list->Count < fits ? list->Count : fits;
  bool port = false;
  bool interrupt = false;
  // If a type occurs twice, the later descriptor overwrites the earlier one. The memory window is
  // optional: its absence is not a failure here, while port and interrupt are both required.
  for (ULONG i = 0; i < count; ++i) {
    const CM_PARTIAL_RESOURCE_DESCRIPTOR& d = list->PartialDescriptors[i];
    switch (d.Type) {
      case CmResourceTypePort:
        Adapter->IoBase = static_cast<ULONG>(d.u.Port.Start.QuadPart);
        Adapter->IoLength = d.u.Port.Length;
        port = true;
        break;
      case CmResourceTypeInterrupt:
        Adapter->InterruptLevel = d.u.Interrupt.Level;
        interrupt = true;
        break;
      case CmResourceTypeMemory:
        // A longer range is passed over without an error: 1024 bytes is accepted, 1025 is not.
        if (d.u.Memory.Length <= kMemoryWindowMaxBytes) {
          Adapter->MemoryWindowPhysical = d.u.Memory.Start;
          Adapter->MemoryWindowFound = 1;
        }
        break;
      default:
        break;
    }
  }
  if (port && interrupt) return NDIS_STATUS_SUCCESS;
  // With both missing, the missing port is the one logged.
  return LogAndFail(Adapter, NDIS_ERROR_CODE_RESOURCE_CONFLICT, port ? kFailNoInterrupt : kFailNoPort,
                    NDIS_STATUS_RESOURCE_CONFLICT);
}

// The three settings are handled in turn, each read first and written only if needed, so running
// this again after a power change restores lost values and leaves good ones alone. A failed read
// skips the settings after it, but those already written stay; failed writes are ignored.
void MpTunePciConfig(AdapterContext* Adapter) {
  if (Adapter->BoardType != 0) return;
  USHORT command = 0;
  if (!ReadConfig(Adapter, kPciCommand, &command, sizeof command)) return;
  if ((command & kPciCommandSerr) == 0) {
    command |= kPciCommandSerr;
    (void)WriteConfig(Adapter, kPciCommand, &command, sizeof command);
  }
  UCHAR latency = 0;
  if (!ReadConfig(Adapter, kPciLatencyTimer, &latency, sizeof latency)) return;
  // A value other than 0 is taken as the firmware's choice and kept.
  if (latency == 0) {
    latency = kTunedLatencyTimer;
    (void)WriteConfig(Adapter, kPciLatencyTimer, &latency, sizeof latency);
  }
  UCHAR cacheLine = 0;
  if (!ReadConfig(Adapter, kPciCacheLineSize, &cacheLine, sizeof cacheLine)) return;
  if (cacheLine == 0) {
    cacheLine = kTunedCacheLineSize;
    (void)WriteConfig(Adapter, kPciCacheLineSize, &cacheLine, sizeof cacheLine);
  }
}
