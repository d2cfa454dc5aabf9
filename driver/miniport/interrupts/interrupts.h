// The adapter's interrupt: the status and mask registers and their bits,
// the ISR (MpIsr), the deferred handler (MpHandleInterrupt) and the mask
// calls NDIS and the driver's register sequences use.
//
// The ISR adds every status it reads to the saved status (it does not
// overwrite it) and the deferred handler takes the saved status, reading
// and clearing it in one step synchronised with the ISR, so a status the
// ISR reads while the deferred handler runs is handled by it or by the next
// run, never dropped.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Registers (offsets from IoBase).
inline constexpr ULONG RegMulticastHash0 = 0x08;
inline constexpr ULONG RegTsf = 0x18;            // TSF, low 32 bits (us)
inline constexpr ULONG RegInterruptMask = 0x3C;    // 16 bits
inline constexpr ULONG RegInterruptStatus = 0x3E;  // 16 bits, a written one clears
inline constexpr ULONG RegTimerCompare = 0x48;   // TSF value that raises status bit 14

// Interrupt status bits.
inline constexpr USHORT kInterruptReceive = 0x0033;       // bits 0, 1, 4, 5
inline constexpr USHORT kInterruptHeavyReceive = 0x0020;  // bit 5
inline constexpr USHORT kInterruptBeaconA = 0x0400;       // bit 10
inline constexpr USHORT kInterruptBeaconB = 0x0800;       // bit 11
inline constexpr USHORT kInterruptTimer = 0x4000;         // bit 14, TSF reached the compare value
// A status read of all ones: the card is gone.
inline constexpr USHORT kInterruptStatusCardGone = 0xFFFF;
// The sources the driver enables: bits 0-3, 5-11 and 14 (InterruptMask from
// the run-time defaults).
inline constexpr USHORT kInterruptMaskDefault = 0x4FEF;

// The DebugIRQ marker: written once to the first multicast hash register
// when the unclaimed interrupts reach WrongInterruptThreshold.
inline constexpr ULONG kUnclaimedInterruptMarker = 0x66666666;

// Heavy receive: more frames than this in the last check period.
inline constexpr ULONG kHeavyReceiveFrames = 40;
// The compare register is armed this far ahead of the TSF (us).
inline constexpr ULONG kTimerCompareStep = 1000;
// The continuous-timer mode ends once its counter passes this without DFS
// or measurement work.
inline constexpr ULONG kContinuousTimerLimit = 0x200000;
// The power-save retry timer armed on a timer interrupt (ms).
inline constexpr UINT kPowerSaveRetryDelayMs = 1;

// The four are NDIS handlers (the context is the adapter); the driver's own
// register sequences call the mask pair with the adapter as well.
// Writes 0 to RegInterruptMask.
void MpDisableInterrupt(NDIS_HANDLE MiniportAdapterContext);
// Writes InterruptMask to RegInterruptMask.
void MpEnableInterrupt(NDIS_HANDLE MiniportAdapterContext);

// Device level. Reads and acknowledges the status, claims the interrupt
// when an enabled source is pending (and masks further interrupts), counts
// the unclaimed ones under DebugIRQ.
void MpIsr(PBOOLEAN InterruptRecognized, PBOOLEAN QueueMiniportHandleInterrupt,
           NDIS_HANDLE MiniportAdapterContext);
// Dispatch level (and once at passive level from the halt). Handles the
// pending status under AdapterLock until no enabled status bit is pending.
void MpHandleInterrupt(NDIS_HANDLE MiniportAdapterContext);

// The continuous-timer counter, shared by every adapter of the driver.
ULONG MpContinuousTimerCount();
void MpSetContinuousTimerCount(ULONG Count);
