// Protection detection: the receive rates of the stations heard are
// counted per station, and a one-second check falls back from the short
// preamble when a station is heard mostly at the 802.11b base rates while
// the link runs at 5.5 or 11 Mb/s.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;
struct Rfd;

// Counts a received directed data frame of an IBSS peer (neither DS bit)
// or, in infrastructure, of the distribution system (From-DS) by its
// sender and rate; frames at OFDM rates are not counted. The sender takes
// a free slot when it has none; with every slot taken it is not counted.
void HalCountStationRxRate(AdapterContext* Adapter, Rfd* Frame);
// Clears every station's counts and frees their slots.
void HalClearStationRxRates(AdapterContext* Adapter);
// Starts the periodic one-second check.
void HalStartProtectionTimer(AdapterContext* Adapter);
// The check: with the own capability offering the short preamble, a
// station with L = frames at 1 and 2 Mb/s above H = half of those at 5.5
// and 11 Mb/s and at least 8, while the data rate is 5.5 or 11 Mb/s, makes
// an IBSS beacon without the short preamble and with protection, and makes
// an infrastructure link take the long preamble and connect again through
// a survey. Every station's counts start again.
void HalProtectionTimerCallback(AdapterContext* Adapter);
