// What the management frames and the survey call in parts of the MAC and
// the radio layer that are not built yet: the spectrum
// management receivers, the station and access-point handlers of received
// frames, the end of a roaming survey and the saving of
// the link parameters around a survey. Each owner's header takes its
// declaration over when its code lands; until then mgmt_seams_interim.cpp
// gives each a body.
#pragma once

#include "driver/mac/ap_mode.h"
#include "driver/mac/connection.h"
#include "driver/mac/power_save.h"
#include "platform/kernel/ndis_types.h"

struct AdapterContext;
struct BssDescriptor;
struct Rfd;

// Spectrum management.
void MacReceiveChannelSwitch(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length);
void MacRecordQuietElement(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length);
void MacReceiveMeasurementRequest(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length);
void MacAnswerTpcRequest(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length, Rfd* Record);

// Station and access-point handlers of received management frames.

// The end of a roaming survey.
void MacFinishRoamingSurvey(AdapterContext* Adapter);

// The band switch and the dual-band candidate walk.
#include "driver/mac/band_switch.h"

// Link parameters saved at a survey's start and restored at its end.
#include "driver/hal/link_parameters.h"

// Power save (MacSendPowerSaveNulls) is driver/mac/power_save.h.
