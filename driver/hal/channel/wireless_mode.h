// The wireless mode: the PHY programming of each mode, its MAC timing
// record, the dual-band chip's band selection, and the mode change with
// its channel list and rate set.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// I/O 0xB4 while DebugCTSToSelfTimer is set.
inline constexpr UCHAR kDebugCtsToSelfTiming = 17;

// The 7-byte timing record of mode 1, 2 or 4 (any other mode: mode 4's):
// I/O 0xB4, the page-1 0xFF low bits, I/O 0xB5, slot time, EIFS, CWmin
// and CWmax exponents.
UCHAR* HalModeTimingRecord(AdapterContext* Adapter, UCHAR Mode);
// The three records at their start values (bWiFiAdhoc decides EIFS and
// the contention window).
void HalInitModeTimings(AdapterContext* Adapter);
// Writes the mode's timing record.
void HalSetModeTiming(AdapterContext* Adapter, UCHAR Mode);
// Sets the current wireless mode (1, 2 or 4; another value picks the RF
// chip's own) and programs the PHY for it.
void HalProgramWirelessMode(AdapterContext* Adapter, UCHAR Mode);
// Dual-band chip: the band's script and OFDM table when the band changes,
// then the band's baseband settings.
void HalSelectRfBand(AdapterContext* Adapter, UCHAR Mode);
// Programs the mode, updates the channel lists (switching when the home
// channel is no longer allowed) and builds the rate set; returns the rate
// set's result.
NDIS_STATUS HalSetWirelessMode(AdapterContext* Adapter, UCHAR Mode, ULONG Arg);
