// The 802.11h side of a station whose BSS asks for it (registry value
// SpectrumManagement set): moving to the channel an access point
// announces, answering power-control and measurement requests, keeping the
// Quiet element, and the action frames that carry these exchanges. The
// list of channels the card must avoid lives in blocked_channels.h.
//
// Every receiver below is called from the receive DPC under AdapterLock
// and bounds each read by the frame's length.
#pragma once

#include "driver/mac/spectrum/spectrum_state.h"
#include "platform/kernel/ndis_types.h"

struct AdapterContext;
struct Rfd;

// Spectrum-management action codes (category 0).
inline constexpr UCHAR kSpectrumCategory = 0;
inline constexpr UCHAR kActionMeasurementRequest = 0;
inline constexpr UCHAR kActionMeasurementReport = 1;
inline constexpr UCHAR kActionTpcRequest = 2;
inline constexpr UCHAR kActionTpcReport = 3;
inline constexpr UCHAR kActionChannelSwitch = 4;

// Measurement Report modes: refused with the report left out, and
// incapable while another measurement runs.
inline constexpr UCHAR kReportModeAccepted = 0x00;
inline constexpr UCHAR kReportModeIncapable = 0x02;
inline constexpr UCHAR kReportModeRefused = 0x06;
// Measurement types.
inline constexpr UCHAR kMeasurementBasic = 0;
inline constexpr UCHAR kMeasurementCca = 1;
inline constexpr UCHAR kMeasurementRpi = 2;

// Holds of the channels a Channel Switch Announcement concerns (ms), and
// the longest delay until the switch the station accepts: 255 beacons of
// 100 ms.
inline constexpr ULONG kSwitchedAwayHoldMs = 1800000;
inline constexpr ULONG kSwitchTargetExtraHoldMs = 60000;
inline constexpr ULONG kChannelSwitchDelayCapMs = 255 * 100;

// Fills the card's advertised transmit-power range, the fixed values of
// its power reports and the per-rate receive levels; called when the card
// starts with SpectrumManagement set.
void MacInitSpectrumDefaults(AdapterContext* Adapter);
void MacBuildRateLevelTable(AdapterContext* Adapter);

// Queues an action frame of category Category for Destination, with the
// current BSSID as address 3. The element decides the action code (TPC
// Request 2, TPC Report 3, Channel Switch Announcement 4, Measurement
// Request 0, Measurement Report 1); every action but the channel switch
// carries DialogToken ahead of the element. Returns FALSE without a body,
// for any other element, or when the send path has no frame to spare.
BOOLEAN MacSendSpectrumAction(AdapterContext* Adapter, const UCHAR* Destination, UCHAR Category,
                              UCHAR DialogToken, UCHAR ElementId, const UCHAR* Body, ULONG BodyLength);

// Handles the Channel Switch Announcement found in a beacon of our BSS or
// in a channel-switch action frame: data is held back, the radar channels
// involved are put on the blocked list, and the apply timer is set to fire
// after `count` beacon periods (at most kChannelSwitchDelayCapMs). A target
// channel the card may not scan is ignored.
void MacReceiveChannelSwitch(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length);
// Work of the apply timer (and of the channel-switch work item): clears
// the pending switch, then either asks a running survey to stop or moves
// our BSS's scan entries to the target channel and joins it again there.
void MacApplyChannelSwitch(AdapterContext* Adapter);
// TRUE when the frame may count as heard on the channel now tuned: no
// channel switch is under way. (The receive descriptor carries no receive
// time to compare with the time of the switch.)
BOOLEAN MacBeaconAfterChannelSwitch(AdapterContext* Adapter, const Rfd* Record);

// Stores the Quiet element of our BSS's beacon as announced; the card
// does not act on quiet periods.
void MacRecordQuietElement(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length);

// Answers a TPC Request to our access point with the level the request
// arrived at and how far that lies above what its rate needs.
void MacAnswerTpcRequest(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length, Rfd* Record);

// Takes a measurement request: while one is already held, or when its
// start time is still to come, it is answered at once; otherwise it is
// held until the chip timer starts it, and reported when it has run.
void MacReceiveMeasurementRequest(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length);
// TRUE while a kept measurement waits for its start.
BOOLEAN MacIsMeasurementActive(AdapterContext* Adapter);
// From the timer interrupt: the kept measurement starts (its report timer
// armed at duration / 1000 ms).
void MacStartMeasurementTimer(AdapterContext* Adapter);

// Behind OID_ZX_CHANNEL_SWITCH: for element 37 and frame kind 1 it makes a
// broadcast channel-switch action frame that appears to come from our
// BSS (the given mode, the channel and count the OID stored) and feeds it
// to MacReceiveChannelSwitch, so a switch can be tried without an access
// point that announces one. Other requests are ignored.
void MacGenerateSpectrumFrame(AdapterContext* Adapter, UCHAR ElementId, UCHAR FrameKind, UCHAR Mode,
                              UCHAR Value);
// Builds that frame; its length, 0 when it does not fit.
ULONG MacBuildTestSpectrumFrame(AdapterContext* Adapter, UCHAR ElementId, const UCHAR* Body, ULONG BodyLength);
