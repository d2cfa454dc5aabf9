// The two air-time computations every sender uses: a frame's duration on
// the air in microseconds and the PLCP LENGTH field with its
// length-extension bit. Lengths include the FCS; rates are in 500 kb/s
// units.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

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
// The rate a receiver answers a frame sent at `Rate` with (its ACK or
// CTS): the highest basic rate of the current BSS rate set not above
// `Rate` and of the same modulation (DSSS/CCK or OFDM); when the set has
// none, the highest rate of that modulation every station supports (1, 2,
// 5.5 and 11 Mb/s; 6, 12 and 24 Mb/s) not above it. A rate of neither
// kind is its own answer.
UCHAR MpResponseRate(const AdapterContext* Adapter, UCHAR Rate);
// The rate of the RTS or CTS-to-self that protects a data frame: the
// highest OFDM basic rate at 5 GHz, else the highest DSSS/CCK basic rate
// (the stations that need the protection hear only those). When the data
// rate is below that, the BSS's response rate for the data rate, which
// is a basic rate (or a mandatory one) not above it; outside 5 GHz the
// response rate for the fastest DSSS/CCK rate not above the data rate,
// since for an OFDM data rate it would be an OFDM rate, which the
// DSSS/CCK stations the protection is for cannot hear.
USHORT MpProtectionRate(const AdapterContext* Adapter);
// SIFS of the current wireless mode: 16 us at 5 GHz, else 10 us.
USHORT MpSifs(const AdapterContext* Adapter);
