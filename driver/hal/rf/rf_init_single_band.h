// Steps the two single-band chips' initialisations (RF types 9 and 11)
// share: the configuration and pin set-up, the RF gain-table calibration,
// the page-1 choice, and the antenna set-up that ends both.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// I/O 0x8C gets AnalogConfig; the rest is common.
void HalSingleBandSetup(AdapterContext* Adapter, ULONG AnalogConfig);
// r1 = i, r2 = Table[i - 1] for i = 1..95.
void HalSingleBandGainCalibration(AdapterContext* Adapter, const USHORT* Table);
// P1 when VerificationType is set and the chip is not "2C", else P1'.
void HalSingleBandPage1(AdapterContext* Adapter);
// TX power of the channel, RX and TX antenna, front-end word.
void HalSingleBandFinish(AdapterContext* Adapter, UCHAR Channel);
