// What the connection calls in the other parts of the MAC and the radio
// layer: rate adaptation, the rate set of the current mode, the own
// beacon, the access point's station table, the dual-band candidate walk,
// the reconnect after a lost link and the spectrum management; most of
// them through their owners' headers.
#pragma once

#include "driver/hal/rate/protection.h"
#include "driver/hal/radio_seams.h"
#include "driver/mac/node/ap_mode.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;
struct BssDescriptor;
struct CoalesceBuffer;
struct Rfd;

// Rate adaptation.
void MacRestartRateProbation(AdapterContext* Adapter);

// The own beacon (IBSS and access point) is driver/mac/mgmt/beacon.h's, its
// timing registers driver/miniport/core/media_state.h's.
#include "driver/mac/mgmt/beacon.h"
#include "driver/miniport/core/media_state.h"

// The access point's record of its peer kept by the station, and the
// access point's own start and stop, are driver/mac/node/ap_mode.h's.

// The dual-band candidate walk, and the reconnect.
#include "driver/mac/scan/band_switch.h"
// A lost link: the current BSS is remembered as the reconnect target and
// a survey runs that reconnects, preferring the previous SSID. Caller
// holds AdapterLock.
void MacReconnectAfterLinkLoss(AdapterContext* Adapter);


// Security: the check of a BSS's WPA/RSN element against the
// configuration (FALSE: not joined).
BOOLEAN MacCheckBssSecurity(AdapterContext* Adapter, const BssDescriptor* Entry);


// Power save (MacFollowBeaconTim) is driver/mac/link/power_save.h.
// Whether a beacon counts as heard after the last channel switch
// (MacBeaconAfterChannelSwitch) is driver/mac/dot11h/dot11h.h's.
#include "driver/mac/dot11h/dot11h.h"

