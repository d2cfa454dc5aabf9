// The site survey: a timer-driven walk over the channel list that probes
// (active) or listens (passive) on each channel, collects what it hears in
// the ScanList, merges it into the AgedBssList at the end and publishes the
// ReportedBssList; and the scan preparation and probe request it uses.
#pragma once

#include "driver/miniport/core/frame_buffers.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;
struct BssDescriptor;
struct Rfd;

// Starts a survey (connect-after: connect once it ends); refused silently
// while one runs, in access-point mode, during a join or with the RF off.
void MacStartSiteSurvey(AdapterContext* Adapter, BOOLEAN ConnectAfter);
// The same with AdapterLock held by the caller.
void MacStartSiteSurveyLocked(AdapterContext* Adapter, BOOLEAN ConnectAfter);
// The site-survey work item's routine (never scheduled): a survey without
// a connect after it.
void MacSiteSurveyWorkItem(AdapterContext* Adapter);
// Records the parameters, empties the ScanList and arms the scan timer;
// TRUE. The two reserved arguments change nothing.
BOOLEAN MacSetupSiteSurvey(AdapterContext* Adapter, ULONG Reserved1, const UCHAR* BssidFilter,
                           ULONG BssidLength, const UCHAR* Ssid, ULONG SsidLength, UCHAR ScanType,
                           ULONG Reserved2, const UCHAR* ChannelList, ULONG ChannelCount, ULONG MinDwell,
                           ULONG MaxDwell);
// A probe response, or a beacon heard while scanning, into the ScanList;
// FALSE when the frame was dropped. Caller holds AdapterLock.
BOOLEAN MacUpdateScanList(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length, Rfd* Record);
// Ends the survey (forced: no second pass); then a deferred access-point
// start or wireless-mode change runs, or the connect asked for. The scan
// timer and the band switch call it with AdapterLock held.
void MacFinishSiteSurvey(AdapterContext* Adapter, BOOLEAN Forced);
// A new wireless mode applied: the scan and aged lists emptied, the mode
// programmed, the reconnect countdown cleared. Caller holds AdapterLock.
void MacApplyWirelessMode(AdapterContext* Adapter, UCHAR Mode);
// Merges the Count entries heard (List has room for 100) into the AgedBssList.
void MacMergeAgedBssList(AdapterContext* Adapter, BssDescriptor* List, ULONG Count);
// Halves every non-zero age (the hang check's ageing), dropping nothing.
void MacHalveBssAges(AdapterContext* Adapter);

// The scan state and the channel visiting order; FALSE when the survey
// must not go on.
BOOLEAN MacPrepareScanChannels(AdapterContext* Adapter, BOOLEAN WaitForTransmits);
void MacStartScanTimer(AdapterContext* Adapter);
// Builds a probe request into Frame: directed (Ssid given) or broadcast
// (SsidLength 0), address 3 the BSSID or broadcast.
void MacBuildProbeRequest(AdapterContext* Adapter, FrameBuffer* Frame, const UCHAR* Ssid, ULONG SsidLength,
                          const UCHAR* Bssid, ULONG BssidLength, BOOLEAN PowerManagement);
