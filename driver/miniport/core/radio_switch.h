// The radio on and off: the software switch (the radio-off request of the
// vendor OID), the hardware radio switch of the boards that have one
// (board type 1: a general-purpose input of the chip, polled every 2 s by
// the hang check), the radio-status output, and the NIC restart that
// brings the chip back when the hardware switch is turned on again.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Off: the BSS is left (a disassociation, then 20 ms for it to go out),
// the RF powered down, the link flags cleared, the LEDs off, the media
// state disconnected (reason "Radio turned OFF") and the scan and reported
// lists emptied. On: the RF powered up and a survey started. Takes
// AdapterLock itself: called without it.
void MpSetRadioOff(AdapterContext* Adapter, BOOLEAN Off);
// The hardware switch's reading, 0 or 1 (the switch is off when it equals
// GEPRFOffState). Boards without the switch read as never off. On board
// type 1 it makes the switch pin an input again first (and the LED pins
// outputs). Touches registers only.
UCHAR MpReadRadioSwitch(AdapterContext* Adapter);
// Follows the hardware switch (board type 1 only, and not while a NIC
// restart is pending): switched off, or Force with the software radio-off
// request set, the radio goes off and the chip is reset with its rings
// laid out afresh and its interrupts left masked; switched on, the NIC
// restart work item is scheduled. Without Force nothing happens while the
// switch stays where it was. Called without AdapterLock (it takes it).
void MpPollRadioSwitch(AdapterContext* Adapter, BOOLEAN Force);
// The radio-status output (bit 6 of configuration register 0x5E): On is
// the radio on.
void MpOutputRfStatus(AdapterContext* Adapter, BOOLEAN On);
// The NIC restart after the hardware switch was turned on (a work item, at
// passive level): the chip started again on the home channel, the radio
// on, interrupts enabled; then the pending count drops.
void MpRestartNicWorkItem(AdapterContext* Adapter);
