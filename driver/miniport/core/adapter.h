// AdapterContext: the driver's single per-adapter record, and the calls that
// create and release it. Field groups owned by other parts of the driver
// come in as base records from their own headers (registry settings, radio,
// MAC and cipher state), so every field reads as Adapter->Field; the groups
// of the core are declared here.
#pragma once

#include "driver/hal/radio_state.h"
#include "driver/hal/rate/rate_state.h"
#include "driver/hal/signal/signal_state.h"
#include "driver/mac/link/power_save_state.h"
#include "driver/mac/node/station_table.h"
#include "driver/mac/link/rate_adaptation.h"
#include "driver/miniport/core/cipher_state.h"
#include "driver/miniport/init/eeprom_board_data.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/interrupts/interrupt_state.h"
#include "driver/miniport/core/mac_interface.h"
#include "driver/miniport/init/nic_state.h"
#include "driver/miniport/oid/oid_state.h"
#include "driver/miniport/power/wake_state.h"
#include "driver/miniport/core/packet_queue.h"
#include "driver/miniport/init/registry_settings.h"
#include "driver/miniport/rx/rx_ring.h"
#include "driver/miniport/rx/rx_state.h"
#include "driver/miniport/core/shared_memory.h"
#include "driver/miniport/tx/tcb_completion.h"
#include "driver/miniport/core/timer_records.h"
#include "driver/miniport/tx/tx_path.h"
#include "platform/kernel/ndis/ndis.h"

// The driver's pool tag for non-paged memory.
inline constexpr ULONG kAdapterPoolTag = MakePoolTag("6A01");

// ResourceFlags bits.
inline constexpr ULONG kResourceScatterGather = 0x00000001;
inline constexpr ULONG kResourceMapRegisters = 0x00000002;
inline constexpr ULONG kResourceLookaside = 0x00000004;
inline constexpr ULONG kResourceInterrupt = 0x00000008;
inline constexpr ULONG kResourceResetInProgress = 0x01000000;

// Bytes of the memory window that initialisation maps and halt unmaps.
inline constexpr UINT kMemoryWindowMapBytes = 37;

// The PCI function's identity, as initialisation read it from the
// configuration space.
struct PciIdentityRecord {
  USHORT VendorId;
  USHORT DeviceId;
  USHORT SubsystemVendorId;
  USHORT SubsystemId;
  UCHAR RevisionId;
};

struct AdapterContext : RegistrySettings, RadioState, RateState, MacState, CipherState, EepromData,
                        SharedMemoryState, DiagnosticsState, InterruptState, TimerRecords,
                        NicState, OidState, RxState, SignalState, ApState, WakeState {
  // NDIS bookkeeping
  NDIS_HANDLE MiniportHandle;
  ULONG ResourceFlags;
  UCHAR SendActive;
  UCHAR ResetActive;
  PacketQueue WaitingSendQueue;
  ULONG WaitingSendCount;
  // Packets queued by a send that found another pass inside the send path;
  // that pass takes them on before it leaves.
  ULONG NestedSendArrivals;
  PacketQueue AbortQueue;
  USHORT InterruptMask;
  USHORT LastInterruptStatus;
  UCHAR NoNetwork;
  UCHAR RadioOff;
  UCHAR ReconnectPending;
  ULONGLONG SendHandlerPacketCount;  // packets handed to the send handler
  UCHAR RadioOffAtStart;    // RFOff as the registry gave it
  UCHAR RadioOffBySetting;  // the radio is off because RFOff says so
  UCHAR Initialized;        // set as the last step of a successful initialisation

  // Hardware resources
  ULONG IoBase;
  ULONG IoLength;
  PVOID IoPortOffset;       // of the registered port range
  UCHAR IoPortsRegistered;  // the port range is registered
  ULONG InterruptLevel;     // vector and level of the interrupt resource
  NDIS_PHYSICAL_ADDRESS MemoryWindowPhysical;
  UCHAR MemoryWindowFound;  // the resources held a memory window
  PVOID MemoryWindow;  // the mapped memory window, null when not mapped
  PciIdentityRecord PciIdentity;
  UCHAR MemoryWriteInvalidate;
  UCHAR BoardType;

  // Life-cycle flags
  UCHAR SurpriseRemoved;
  UCHAR Halting;

  // Reference counting (interlocked only)
  LONG OutstandingRefs;
  NDIS_EVENT RefsDrainedEvent;
  NDIS_EVENT ResetDrainEvent;

  // Locks and work gates
  NDIS_SPIN_LOCK AdapterLock;
  NDIS_SPIN_LOCK TxLock;
  NDIS_SPIN_LOCK BssListLock;  // zero-initialised, never allocated
  NDIS_SPIN_LOCK BandSwitchLock;
  NDIS_SPIN_LOCK JoinWorkLock;
  UCHAR BandSwitchPending;
  NDIS_EVENT BandSwitchIdleEvent;
  UCHAR JoinWorkPending;
  NDIS_EVENT JoinWorkIdleEvent;
  NDIS_EVENT SurveyDoneEvent;
  NDIS_EVENT ChannelSwitchDoneEvent;

  // Shared memory and rings (as far as the send and return paths use them)
  TxQueue TxLowQueue;
  RfdList RfdFreeList;
  RfdList RfdRingList;
  RfdList RfdHeldList;
  TxPathState TxPath;

  // Statistics and traffic
  TxCompletionState TxCompletion;  // transmit counters
  ULONG TxFramesLastPeriod;
  ULONG RxFramesLastPeriod;
  // The hang check's own counters: the transmitted-frame total at its
  // previous call (the received side's is DirectedFrameBaseline), the
  // previous period's transmit count, its calls since the BSS ages were
  // last halved, and the received-frame total the high-power restore
  // compares with.
  ULONGLONG TxFramesAtLastCheck;
  ULONG PreviousTxFramesLastPeriod;
  UCHAR BssAgeCalls;
  ULONGLONG HighPowerRxFrames;

  // Link supervision: slots of the link monitor's window.
  ULONG LinkMonitorWindowLength;
  // The media state last indicated: NDIS_STATUS_MEDIA_CONNECT or
  // NDIS_STATUS_MEDIA_DISCONNECT (0 before the first).
  NDIS_STATUS MediaStatus;

  // Rate adaptation and the active stations the contention-window
  // tuning counts (newest first, records from ActivePeerRecords).
  RateAdaptState RateAdapt;
  ActivePeerEntry* ActivePeerList;
  ULONG ActivePeerCount;

  // Power
  UCHAR PsLowTraffic;  // the station dozes between beacons (low traffic)
  PowerSaveState PowerSave;
};

// Allocates the zero-filled record in non-paged memory (tag "6A01") with its
// initial state: one reference (the adapter's own), empty queues and Rfd
// lists, the six events initialised and the spin locks allocated. On
// failure *Adapter is null and the allocation status is returned.
[[nodiscard]] NDIS_STATUS MpAllocateAdapter(AdapterContext** Adapter);
// Releases everything initialisation obtained, each item only when it was
// had, then the locks and the record (adapter_release.cpp).
void MpFreeAdapter(AdapterContext* Adapter);
// TRUE when the first Length bytes of A and B are equal.
BOOLEAN MpEqualMemory(const void* A, const void* B, ULONG Length);
