// What the card does for a 5 GHz network that manages its channels and
// power (switched on by the SpectrumManagement registry value): it follows
// the access point to a new channel, answers its power and measurement
// questions, remembers the announced silent periods, and sends the action
// frames for all of this. Channels to keep off are in
// driver/mac/scan/blocked_channels.h.
//
// The handlers for received frames run in the receive DPC with AdapterLock
// held; none reads past the frame's length.
#pragma once

#include "driver/mac/dot11h/dot11h_state.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;
struct Rfd;

// The action category and the action codes inside it.
inline constexpr UCHAR kSpectrumCategory = 0;
inline constexpr UCHAR kActionMeasurementRequest = 0;
inline constexpr UCHAR kActionMeasurementReport = 1;
inline constexpr UCHAR kActionTpcRequest = 2;
inline constexpr UCHAR kActionTpcReport = 3;
inline constexpr UCHAR kActionChannelSwitch = 4;

// Report mode bits: accepted, cannot do it now (another one runs), and
// refused (no result follows).
inline constexpr UCHAR kReportModeAccepted = 0x00;
inline constexpr UCHAR kReportModeIncapable = 0x02;
inline constexpr UCHAR kReportModeRefused = 0x06;
// The kinds of measurement an access point may ask for.
inline constexpr UCHAR kMeasurementBasic = 0;
inline constexpr UCHAR kMeasurementCca = 1;
inline constexpr UCHAR kMeasurementRpi = 2;

// How long (ms) the old and the new channel stay blocked around a move,
// and the longest wait for a move we accept (255 beacons at 100 ms).
inline constexpr ULONG kSwitchedAwayHoldMs = 1800000;
inline constexpr ULONG kSwitchTargetExtraHoldMs = 60000;
inline constexpr ULONG kChannelSwitchDelayCapMs = 255 * 100;

// Start values at card start-up when SpectrumManagement is on: the power
// range the card advertises, the fixed numbers of its power answers, and
// the lowest receive level each rate needs.
void MacInitSpectrumDefaults(AdapterContext* Adapter);
void MacBuildRateLevelTable(AdapterContext* Adapter);

// Sends an action frame to Destination (third address: our BSSID). The
// action code follows from the element it carries, and all but the channel
// move put DialogToken in front of the element. FALSE when Body is empty,
// the element is not one of ours, or no transmit frame is free.
BOOLEAN MacSendSpectrumAction(AdapterContext* Adapter, const UCHAR* Destination, UCHAR Category,
                              UCHAR DialogToken, UCHAR ElementId, const UCHAR* Body, ULONG BodyLength);

// An access point of ours says it is moving (in a beacon or an action
// frame): stop sending data, block the radar channels concerned, and set
// the timer for `count` beacon intervals (capped at
// kChannelSwitchDelayCapMs). A target the card may not scan is ignored.
void MacReceiveChannelSwitch(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length);
// When the timer (or the work item) fires: forget the pending move, then
// stop a running survey, or relabel our BSS's scan entries with the new
// channel and rejoin it there.
void MacApplyChannelSwitch(AdapterContext* Adapter);
// FALSE while a move is pending: a beacon heard then may come from either
// channel (no receive time is kept to tell).
BOOLEAN MacBeaconAfterChannelSwitch(AdapterContext* Adapter, const Rfd* Record);

// Remembers the silent-period element of our BSS's beacon; nothing acts on
// it.
void MacRecordQuietElement(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length);

// Replies to a power question from our access point: the level we heard it
// at and the margin above what its rate needs.
void MacAnswerTpcRequest(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length, Rfd* Record);

// A measurement request: answered right away when another one is waiting
// or it starts later; otherwise kept, started by the chip timer, and
// answered once its duration is over.
void MacReceiveMeasurementRequest(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length);
// TRUE while a kept request has not started yet.
BOOLEAN MacIsMeasurementActive(AdapterContext* Adapter);
// Timer interrupt: start the kept request and arm its report timer
// (duration / 1000 ms).
void MacStartMeasurementTimer(AdapterContext* Adapter);

// For OID_ZX_CHANNEL_SWITCH: with element 37 and frame kind 1, fakes a
// broadcast move frame from our BSS (given mode; channel and count from the
// OID) and hands it to MacReceiveChannelSwitch, so a move can be tested with
// no access point announcing one. Anything else is ignored.
void MacGenerateSpectrumFrame(AdapterContext* Adapter, UCHAR ElementId, UCHAR FrameKind, UCHAR Mode,
                              UCHAR Value);
// Builds that frame and returns its length (0 when it does not fit).
ULONG MacBuildTestSpectrumFrame(AdapterContext* Adapter, UCHAR ElementId, const UCHAR* Body, ULONG BodyLength);
