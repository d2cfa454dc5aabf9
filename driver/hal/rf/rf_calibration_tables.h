// The RF makers' calibration data the initialisation loads: the baseband
// gain (AGC) tables of RF types 8, 9, 10 and 11, and the RF gain tables of
// the single-band chips (RF register 2 values for indices 1-95).
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

inline constexpr unsigned kAgcTableEntries = 128;
inline constexpr unsigned kRfGainTableEntries = 95;

extern const UCHAR kAgcMaxim2825[kAgcTableEntries];
extern const UCHAR kAgcZpx6B01[kAgcTableEntries];
extern const UCHAR kAgcZpx6B02[kAgcTableEntries];
extern const UCHAR kAgcZpx6B01v2[kAgcTableEntries];

// Type 9 with and without PelkorVersion, and type 11; entry i - 1 is the
// value of index i.
extern const USHORT kRfGainZpx6B01Pelkor[kRfGainTableEntries];
extern const USHORT kRfGainZpx6B01[kRfGainTableEntries];
extern const USHORT kRfGainZpx6B01v2[kRfGainTableEntries];
