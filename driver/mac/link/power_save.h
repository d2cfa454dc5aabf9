// Station power save: the PS-Poll and power-management null frames, the
// TIM tests of the joined BSS's beacons, the doze after a beacon that
// announces nothing, the wake-up before the next beacon, the peers'
// power-save bits kept from their frames, and the link-activity check of
// the roaming timer. The caller holds AdapterLock where the receive path
// calls in; the timer callbacks take what they need themselves.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// The PS-Poll for the own association id to the joined BSS; FALSE only
// when no management frame buffer is free.
BOOLEAN MacSendPsPoll(AdapterContext* Adapter);
// A null-function frame to the joined BSS, with the Power Management bit
// when Dozing; FALSE only when no buffer is free. Marks whether the access
// point now holds the station for dozing.
BOOLEAN MacSendNullPowerMgmt(AdapterContext* Adapter, BOOLEAN Dozing);
// Two such frames: before a survey leaves the channel (PowerSave TRUE)
// and after it returns (FALSE).
void MacSendPowerSaveNulls(AdapterContext* Adapter, BOOLEAN PowerSave);

// TIM element bodies (DTIM count, DTIM period, bitmap control, partial
// virtual bitmap). A body too short for what is asked announces nothing.
BOOLEAN MacTimHasAid(const UCHAR* Tim, ULONG Length, USHORT Aid);
BOOLEAN MacTimHasGroupTraffic(const UCHAR* Tim, ULONG Length);

// The beacon of the joined BSS while power save is on: FALSE when it is
// dropped (no TIM). Sends the PS-Poll for announced unicast traffic, or
// dozes when nothing is announced and nothing waits to be sent.
BOOLEAN MacFollowBeaconTim(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length);
// The doze step: the radio dozes once the access point has been told,
// else the announcing null frame goes first.
void MacEnterDoze(AdapterContext* Adapter);
// Arms the wake-up before the next beacon the station listens to.
void MacScheduleWakeUp(AdapterContext* Adapter);
// Power save switched off: the radio wakes and, when the access point
// holds the station for dozing, a null frame without the Power Management
// bit tells it to deliver at once again. Caller does not hold AdapterLock.
void MacLeavePowerSave(AdapterContext* Adapter);
// Turns the radio on when it dozes (never one switched off).
void MacPowerSaveWake(AdapterContext* Adapter);
// A survey is being set up: the radio must hear (unless it is off by
// setting).
void MacWakeRadioForSurvey(AdapterContext* Adapter);

// Every frame received in station mode: the sender's awake and dozing
// bits in the peer-state table, from its Power Management bit.
void MacTrackPeerPowerSave(AdapterContext* Adapter, const UCHAR* Address, BOOLEAN PowerManagement);

// The link-activity check of the roaming timer: the period until its next
// run (ms); sends the link-check frame when neither frames nor beacons came
// during the last five runs.
void MacCheckLinkActivity(AdapterContext* Adapter, ULONG* PeriodMs);
