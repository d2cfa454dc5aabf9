// Interim bodies of the transmit side's calls whose owners have not
// defined them yet; a line goes when its owner's code defines the
// function. The interim MAC blocks no channel, sends no link-check frame
// and keeps no station counters; the interim security layer encrypts no
// management frame in software (the frame then goes to the chip, which
// encrypts a Protected frame by its key table).
#include "driver/miniport/tx/tx_seams.h"

BOOLEAN MacIsChannelBlocked(AdapterContext*, UCHAR) { return FALSE; }
BOOLEAN SecEncryptMgmtFrame(AdapterContext*, MgmtFrameBuffer*) { return FALSE; }
void MacSendEmptyDataFrame(AdapterContext*, ULONG) {}
void MacApRecordStationTx(AdapterContext*, const UCHAR*, ULONG, BOOLEAN) {}
