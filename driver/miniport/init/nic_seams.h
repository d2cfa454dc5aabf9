// What the NIC start and the cipher state call in code not written yet:
// the transmit control registers and the revision flag of the radio layer,
// and the radio-switch input and radio-status output of the link
// supervision. Each owner's file takes its declaration over when its code
// lands (until then nic_seams_interim.cpp gives each a body).
#pragma once

#include "driver/hal/tx_control.h"
#include "platform/kernel/ndis_types.h"

struct AdapterContext;

// HalInitTxControlRegisters: driver/hal/tx_control.h.
// Sets the newer-revision flag from ChipRevision (the cipher state changed).
void HalUpdateRevisionFlag(AdapterContext* Adapter);
// The hardware radio switch reading (0 or 1).
UCHAR MpReadRadioSwitch(AdapterContext* Adapter);
// Drives the radio-status output: On is the radio on.
void MpOutputRfStatus(AdapterContext* Adapter, BOOLEAN On);
