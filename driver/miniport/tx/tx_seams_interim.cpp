// Interim bodies of the transmit side's calls whose owners have not
// defined them yet; a line goes when its owner's code defines the
// function. The interim MAC keeps no station counters.
#include "driver/miniport/tx/tx_seams.h"

void MacApRecordStationTx(AdapterContext*, const UCHAR*, ULONG, BOOLEAN) {}
