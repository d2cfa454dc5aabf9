// The two air-time computations every sender uses: a frame's duration on
// the air in microseconds and the PLCP LENGTH field with its
// length-extension bit. Lengths include the FCS; rates are in 500 kb/s
// units.
#pragma once

#include "platform/kernel/ndis_types.h"

struct AdapterContext;

// Data bits per 4-us OFDM symbol; 24 for any rate outside the OFDM table.
UINT MpOfdmBitsPerSymbol(UCHAR Rate);
// Leaves *Duration unwritten for a rate outside the CCK and OFDM lists.
void MpComputeTxDuration(AdapterContext* Adapter, UINT Length, UCHAR Rate, USHORT* Duration,
                         BOOLEAN LongPreamble);
// Leaves *PlcpLength unwritten for a rate outside the lists; *Extension is
// always written (0 first).
void MpComputePlcpLength(AdapterContext* Adapter, UINT Length, UCHAR Rate, USHORT* PlcpLength,
                         USHORT* Extension);
// SIFS of the current wireless mode: 16 us at 5 GHz, else 10 us.
USHORT MpSifs(const AdapterContext* Adapter);
