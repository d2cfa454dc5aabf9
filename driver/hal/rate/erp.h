// ERP protection, slot time and preamble in 802.11b/g mode, the chip
// revision the layers test, and the turbo-TSF beacon interval of an IBSS.
#pragma once

#include "driver/mac/mgmt/mgmt_frame.h"  // the capability bits
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Follows a beacon's Short Slot Time bit and its ERP element (mode 4 only).
void HalApplyErpInformation(AdapterContext* Adapter, const UCHAR* Beacon, ULONG Length);
// Protection mode from the ERP's Use_Protection bit and the preamble state.
void HalSetErpProtection(AdapterContext* Adapter, UCHAR UseProtection, UCHAR Preamble);
// The Short Slot Time bit in a capability field, on the chips that have it.
void HalSetShortSlotCapability(AdapterContext* Adapter, USHORT* Capability);
// ChipRevision from the revision code of RegTxConfig, and the newer-revision
// flag.
void HalReadChipRevision(AdapterContext* Adapter);
void HalUpdateRevisionFlag(AdapterContext* Adapter);
// The beacon flags the chip revision asks for.
void HalInitBeaconFlags(AdapterContext* Adapter);
// Turbo TSF: on a beacon interrupt of an IBSS that is up, alternates the
// beacon interval between the configured one and one time unit less.
void HalAdjustTurboTsf(AdapterContext* Adapter, USHORT InterruptStatus);
void HalResetTurboTsf(AdapterContext* Adapter);
