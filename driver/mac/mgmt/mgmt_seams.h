// What the management frames and the survey call in parts of the MAC and
// the radio layer that are not built yet: the station and access-point handlers of received
// frames, the end of a roaming survey and the saving of
// the link parameters around a survey. Each owner's header takes its
// declaration over when its code lands.
#pragma once

#include "driver/mac/node/ap_mode.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/link/power_save.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;
struct BssDescriptor;
struct Rfd;

// Spectrum management (the receivers of Channel Switch Announcements,
// Quiet elements, measurement and TPC requests).
#include "driver/mac/dot11h/dot11h.h"

// Station and access-point handlers of received management frames.

// The end of a roaming survey: another BSS of the configured SSID is
// joined when the current one was not heard. Caller holds AdapterLock.
void MacFinishRoamingSurvey(AdapterContext* Adapter);

// The band switch and the dual-band candidate walk.
#include "driver/mac/scan/band_switch.h"

// Link parameters saved at a survey's start and restored at its end.
#include "driver/hal/channel/link_parameters.h"

// Power save (MacSendPowerSaveNulls) is driver/mac/link/power_save.h.
