// What the NIC start and the cipher state call in the rest of the driver:
// the transmit control registers and the revision flag of the radio layer,
// and the radio-switch input and radio-status output of the radio switch.
#pragma once

#include "driver/hal/tx/tx_control.h"
#include "driver/miniport/core/radio_switch.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// HalInitTxControlRegisters: driver/hal/tx/tx_control.h.
// Sets the newer-revision flag from ChipRevision (the cipher state changed).
void HalUpdateRevisionFlag(AdapterContext* Adapter);
// MpReadRadioSwitch, MpOutputRfStatus: driver/miniport/core/radio_switch.h.
