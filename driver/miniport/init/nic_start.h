// The NIC start: from chip reset to a running MAC with the radio on or off
// (MpStartNic), its register part (MpProgramMacConfig, mac_config.cpp) and
// its small steps. Called with interrupts masked: at initialisation, in the
// resets under AdapterLock, and from the NIC-restart work item.
#pragma once

#include "platform/kernel/ndis/ndis_status.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// MAC registers, by offset from the adapter's I/O base.
inline constexpr ULONG RegMacAddress0 = 0x00;   // station address bytes 0-3
inline constexpr ULONG RegMacAddress4 = 0x04;   // bytes 4-5, upper half 0
inline constexpr ULONG RegTxLowRing = 0x20;
inline constexpr ULONG RegTxNormalRing = 0x24;
inline constexpr ULONG RegTxHighRing = 0x28;
inline constexpr ULONG RegCommand = 0x37;       // 8 bits
inline constexpr ULONG RegBeaconRing = 0x4C;
inline constexpr ULONG RegMisc52 = 0x52;        // 8 bits
inline constexpr ULONG RegMisc53 = 0x53;        // 8 bits
inline constexpr ULONG RegNetworkType = 0x58;   // 8 bits
inline constexpr ULONG RegRxRing = 0xE4;
inline constexpr ULONG RegMiscEC = 0xEC;        // 8 bits
inline constexpr ULONG RegMiscF4 = 0xF4;        // 16 bits

// RegCommand values.
inline constexpr UCHAR kCommandSoftReset = 0x10;
inline constexpr UCHAR kCommandRxTxEnable = 0x0C;
// RegEepromCommand: configuration writes off.
inline constexpr UCHAR kEepromConfigWriteOff = 0x00;

// Value of the hardware-failure error-log entry of a failed start.
inline constexpr ULONG kFailNicStart = 0x502;

// Resets the chip, programs the MAC, starts the radio and the rings.
// Returns NDIS_STATUS_SUCCESS.
[[nodiscard]] NDIS_STATUS MpStartNic(AdapterContext* Adapter);
// The MAC's transmit, receive and key table configuration. Returns 0.
[[nodiscard]] ULONG MpProgramMacConfig(AdapterContext* Adapter);
// Software reset of the chip; clears the latched PCI error bits.
void MpResetChip(AdapterContext* Adapter);
// CurrentAddress into RegMacAddress under the configuration write enable.
// Returns 0.
[[nodiscard]] ULONG MpWriteStationAddress(AdapterContext* Adapter);
// Zeroes the transmit and receive counters. Returns 0.
ULONG MpClearStatistics(AdapterContext* Adapter);
