// Interim bodies of the NIC start's calls into code not written yet: no output is driven, and the radio switch reads as a board without a switch input
// does (1 when GEPRFOffState is 0, else 0: never in the off position).
#include "driver/miniport/init/nic_seams.h"

#include "driver/miniport/core/adapter.h"

UCHAR MpReadRadioSwitch(AdapterContext* Adapter) { return Adapter->GEPRFOffState == 0 ? 1 : 0; }

void MpOutputRfStatus(AdapterContext* Adapter, BOOLEAN On) {}
