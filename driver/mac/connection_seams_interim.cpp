// Interim bodies of the calls the connection makes into parts not built
// yet. A line goes when its owner's code defines the function.
//
// What they do: no own beacon is built or
// loaded (an own IBSS or access point starts and reports its media state,
// but sends no beacon); no reconnect follows a lost link; no BSSID is
// blocked; every beacon counts as heard after the last channel switch.
#include "driver/hal/rate_state.h"
#include "driver/mac/connection_seams.h"
#include "driver/mac/mgmt_frame.h"
#include "driver/mac/mgmt_seams.h"
#include "driver/miniport/core/adapter.h"

void MacBuildBeacon(AdapterContext*) {}
BOOLEAN MacStartBeaconing(AdapterContext*) { return TRUE; }
void MpProgramBeaconTiming(AdapterContext*) {}

void MacReconnectAfterLinkLoss(AdapterContext*) {}

BOOLEAN MacBeaconAfterChannelSwitch(AdapterContext*, const Rfd*) { return TRUE; }
