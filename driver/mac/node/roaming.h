// Roaming and reconnection of an infrastructure station: the roaming
// timer that watches the joined BSS (link activity, station ageing of an
// own BSS, the weak-signal decision), the roaming survey that moves to
// another access point of the configured SSID when the current one is no
// longer heard, and the reconnect survey after a lost link. Everything
// runs in timer callbacks at dispatch level; the surveys take AdapterLock
// themselves.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// The roaming decision over the link supervision's windows and the
// averaged signal of the joined BSS: a light link with a weak signal for
// more than six seconds starts a roaming survey and sets *PeriodMs to the
// pause before the next run.
void MacCheckRoaming(AdapterContext* Adapter, ULONG* PeriodMs);

// The roaming survey's start (no connect after it, stop at the current
// BSS); only with the RF chip whose register 5 it retunes.
void MacStartRoamingSurvey(AdapterContext* Adapter);
