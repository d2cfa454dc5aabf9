// Spectrum management (802.11h) of a station in a BSS that uses it
// (SpectrumManagement on): the Channel Switch Announcement followed by a
// timer, the Quiet element recorded, TPC requests answered with a TPC
// Report, measurement requests refused or kept and reported, the
// spectrum-management action frames sent, the start values, and the test
// generator of the vendor OID. The blocked channels are
// blocked_channels.h's.
//
// The receivers run in the receive DPC with AdapterLock held; they check
// every length before they read.
#pragma once

#include "driver/mac/spectrum_state.h"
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

// Start values (run at start-up with SpectrumManagement on): the power
// capability {0, 23}, the TPC report test values {48, 64} and the rate
// levels.
void MacInitSpectrumDefaults(AdapterContext* Adapter);
void MacBuildRateLevelTable(AdapterContext* Adapter);

// Sends a spectrum-management action frame to Destination (address 3
// CurrentBssid): category, action by the element (TPC Request 2, TPC
// Report 3, Channel Switch Announcement 4 without a dialog token,
// Measurement Request 0, Measurement Report 1), the dialog token, then the
// element. FALSE when the body is absent, the element is not one of those,
// or no frame buffer is free.
BOOLEAN MacSendSpectrumAction(AdapterContext* Adapter, const UCHAR* Destination, UCHAR Category,
                              UCHAR DialogToken, UCHAR ElementId, const UCHAR* Body, ULONG BodyLength);

// A beacon of the current BSS or a channel switch action frame: its
// Channel Switch Announcement (mode, new channel, count) makes the switch
// pending, blocks the channels it concerns and arms the apply timer at
// beacon interval x count ms. A new channel outside the scan channel list
// is not followed; the delay is capped at kChannelSwitchDelayCapMs.
void MacReceiveChannelSwitch(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length);
// The apply timer's work (and the channel-switch work item's): the pending
// switch ends; outside a survey the BSS's scan entries take the new
// channel and the station reconnects to it; during a survey the survey is
// asked to stop.
void MacApplyChannelSwitch(AdapterContext* Adapter);
// TRUE when the frame may count as heard on the channel now tuned: no
// channel switch is under way. (The receive descriptor carries no receive
// time to compare with the time of the switch.)
BOOLEAN MacBeaconAfterChannelSwitch(AdapterContext* Adapter, const Rfd* Record);

// The Quiet element of a beacon of the current BSS: count, period,
// duration and offset are kept (nothing reads them).
void MacRecordQuietElement(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length);

// A TPC Request action frame: answered with a TPC Report to CurrentBssid
// (the received level and the link margin over the frame's rate).
void MacAnswerTpcRequest(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length, Rfd* Record);

// A Measurement Request action frame: refused at once with a report (a
// start in the future, or another measurement running) or kept; a kept
// request starts on the timer interrupt at its start time and is reported
// after its duration.
void MacReceiveMeasurementRequest(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length);
// TRUE while a kept measurement waits for its start.
BOOLEAN MacIsMeasurementActive(AdapterContext* Adapter);
// From the timer interrupt: the kept measurement starts (its report timer
// armed at duration / 1000 ms).
void MacStartMeasurementTimer(AdapterContext* Adapter);

// The vendor OID's test generator: element 37 with frame kind 1 builds a
// channel switch action frame (broadcast, from CurrentBssid; the mode, the
// stored new channel and count) in the test-frame buffer and hands it to
// MacReceiveChannelSwitch as if received. Anything else does nothing.
void MacGenerateSpectrumFrame(AdapterContext* Adapter, UCHAR ElementId, UCHAR FrameKind, UCHAR Mode,
                              UCHAR Value);
// Builds that frame; its length, 0 when it does not fit.
ULONG MacBuildTestSpectrumFrame(AdapterContext* Adapter, UCHAR ElementId, const UCHAR* Body, ULONG BodyLength);
