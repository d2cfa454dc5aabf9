// Interim bodies of the MAC management calls the radio layer makes, until
// the MAC layer's code replaces them: the home channel is the configured
// channel, the rate set is not built (success), no band has a script, and
// no probe is sent.
#include "driver/hal/radio_seams.h"

#include "driver/miniport/adapter.h"

UCHAR MacGetHomeChannel(AdapterContext* Adapter) { return Adapter->Channel; }

NDIS_STATUS MacBuildRateSet(AdapterContext*, UCHAR, ULONG) { return NDIS_STATUS_SUCCESS; }

const RfScriptStep* MacBandScript(UCHAR, UINT* StepCount) {
  *StepCount = 0;
  return nullptr;
}

void MacSendTrackingProbe(AdapterContext*, UCHAR) {}
