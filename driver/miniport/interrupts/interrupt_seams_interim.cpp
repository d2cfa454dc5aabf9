// Empty bodies of the interrupt handling's calls whose owners have not
// defined them yet. A line goes when its owner's code defines the function.
#include "driver/miniport/interrupts/interrupt_seams.h"

void MacIsrScanReceiveRing(AdapterContext*) {}
void HalStampBeaconSequence(AdapterContext*) {}
BOOLEAN MacIsMeasurementActive(AdapterContext*) { return FALSE; }
void MacStartMeasurementTimer(AdapterContext*) {}
