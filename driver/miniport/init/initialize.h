// The routines that exist only for the adapter's initialisation: the PCI
// resource search, the PCI tuning (also run on the return to full power),
// the set-up of the record's internal pointers and the run-time defaults,
// with the values the system error log carries for the failing steps.
#pragma once

#include "platform/kernel/ndis/ndis_status.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Values of the system error-log entries: which step failed.
inline constexpr ULONG kFailConfigRead = 0x101;     // configuration space read short
inline constexpr ULONG kFailConfigWrite = 0x102;    // command word write failed
inline constexpr ULONG kFailRevision = 0x103;       // not the revision the driver supports
inline constexpr ULONG kFailBusMaster = 0x201;      // bus mastering cannot be enabled
inline constexpr ULONG kFailMemoryWindow = 0x601;   // memory window not mapped
inline constexpr ULONG kFailResourceQuery = 0x602;  // resource list not obtained
inline constexpr ULONG kFailNoPort = 0x603;         // no I/O port resource
inline constexpr ULONG kFailNoInterrupt = 0x604;    // no interrupt resource

// The one PCI revision id the driver runs on.
inline constexpr UCHAR kSupportedPciRevision = 0x20;
// Bytes of the resource list buffer.
inline constexpr UINT kResourceListBufferBytes = 184;
// A memory resource is the adapter's window when it is at most this long.
inline constexpr ULONG kMemoryWindowMaxBytes = 1024;

// Reads the PCI identity, checks the revision, enables bus mastering and
// takes the I/O port range, the interrupt level and the memory window from
// the adapter's resources. Each failure writes one error-log entry (see the
// kFail values) and returns NDIS_STATUS_ADAPTER_NOT_FOUND (configuration
// space), the query's status, or NDIS_STATUS_RESOURCE_CONFLICT (no port or
// no interrupt).
[[nodiscard]] NDIS_STATUS MpFindPciResources(AdapterContext* Adapter,
                                             NDIS_HANDLE WrapperConfigurationContext);

// Board type 0 only: SERR reporting on, and a latency timer and cache line
// size where the firmware left them 0. A failed read ends it silently.
void MpTunePciConfig(AdapterContext* Adapter);

// Points every {buffer, length} holder of the record at its buffer, with
// length 0. Right after the record is allocated.
void MpSetInternalPointers(AdapterContext* Adapter);

// The start values of the run-time state, after the registry settings and
// the shared memory and before the EEPROM is read.
void MpInitRunTimeDefaults(AdapterContext* Adapter);
