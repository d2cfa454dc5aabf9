// The adapter's settings read from the registry. AdapterContext derives from
// this record, so a setting reads as Adapter->BurstMode and the registry
// reader can address each field by offsetof(RegistrySettings, Field).
// Widths are those of the registry parameter table.
#pragma once

#include "platform/kernel/ndis_types.h"

struct RegistrySettings {
  ULONG NumLowTcb;           // Tcbs of the low-priority transmit queue
  USHORT NumTxLowDesc;       // descriptors of the low-priority ring
  ULONG BurstMode;           // packet bursts in the send handler when non-zero
  UCHAR PowerSaveMode;       // 802.11 power mode (0 awake)
  UCHAR RFOff;               // radio off at start
  ULONG Environment;         // non-zero: halt waits for every reference
  ULONG MaxPktSize;          // largest frame in bytes
  UCHAR SpectrumManagement;  // 802.11h on
};
