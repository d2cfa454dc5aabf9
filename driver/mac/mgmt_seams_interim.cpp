// Interim bodies of the calls the management frames and the survey make
// into MAC parts not built yet. A line goes when its owner's code defines
// the function.
//
// What the interim bodies do: the spectrum-management receivers and the
// roaming survey's end do nothing.
#include "driver/mac/bss_descriptor.h"
#include "driver/mac/mgmt_frame.h"
#include "driver/mac/mgmt_seams.h"
#include "driver/mac/survey.h"
#include "driver/miniport/core/adapter.h"

void MacReceiveChannelSwitch(AdapterContext*, const UCHAR*, ULONG) {}
void MacRecordQuietElement(AdapterContext*, const UCHAR*, ULONG) {}
void MacReceiveMeasurementRequest(AdapterContext*, const UCHAR*, ULONG) {}
void MacAnswerTpcRequest(AdapterContext*, const UCHAR*, ULONG, Rfd*) {}

void MacFinishRoamingSurvey(AdapterContext*) {}
