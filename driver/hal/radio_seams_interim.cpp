// Interim bodies of the MAC management calls the radio layer makes, until
// the MAC layer's code replaces them: the home channel is the configured
// channel, the rate set is not built (success), no band has a script, no
// probe is sent, and the element search walks the elements as they stand.
#include "driver/hal/radio_seams.h"

#include "driver/miniport/core/adapter.h"

UCHAR MacGetHomeChannel(AdapterContext* Adapter) { return Adapter->Channel; }

NDIS_STATUS MacBuildRateSet(AdapterContext*, UCHAR, ULONG) { return NDIS_STATUS_SUCCESS; }

const RfScriptStep* MacBandScript(UCHAR, UINT* StepCount) {
  *StepCount = 0;
  return nullptr;
}

void MacSendTrackingProbe(AdapterContext*, UCHAR) {}

const UCHAR* MacFindInfoElement(const UCHAR* Elements, ULONG Length, UCHAR Id) {
  constexpr ULONG kElementHeader = 2;
  for (ULONG at = 0; at + kElementHeader <= Length;) {
    const ULONG size = kElementHeader + Elements[at + 1];
    if (at + size > Length) return nullptr;
    if (Elements[at] == Id) return Elements + at;
    at += size;
  }
  return nullptr;
}
