// What the connection calls in parts of the MAC and the radio layer that
// are not built yet: rate adaptation, the rate set of the current mode,
// the own beacon and its timing, the access point's station table, the
// dual-band candidate walk and the reconnect after a lost link. Each
// owner's header takes its declaration over when its code lands; until
// then connection_seams_interim.cpp gives each a body.
#pragma once

#include "driver/hal/protection.h"
#include "driver/hal/radio_seams.h"
#include "driver/mac/ap_mode.h"
#include "platform/kernel/ndis_types.h"

struct AdapterContext;
struct BssDescriptor;
struct CoalesceBuffer;
struct Rfd;

// Rate adaptation.
void MacRestartRateProbation(AdapterContext* Adapter);

// The own beacon (IBSS and access point).
void MacBuildBeacon(AdapterContext* Adapter);
BOOLEAN MacStartBeaconing(AdapterContext* Adapter);
void MpProgramBeaconTiming(AdapterContext* Adapter);

// The access point's record of its peer kept by the station, and the
// access point's own start and stop, are driver/mac/ap_mode.h's.

// The dual-band candidate walk, and the reconnect.
#include "driver/mac/band_switch.h"
void MacReconnectAfterLinkLoss(AdapterContext* Adapter);


// Security: the check of a BSS's WPA/RSN element against the
// configuration (FALSE: not joined).
BOOLEAN MacCheckBssSecurity(AdapterContext* Adapter, const BssDescriptor* Entry);


// Power save (MacFollowBeaconTim) is driver/mac/power_save.h.
// Radio layer: TRUE when the frame was received after the last channel
// switch.
BOOLEAN MacBeaconAfterChannelSwitch(AdapterContext* Adapter, const Rfd* Record);

