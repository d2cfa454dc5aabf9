// Interim bodies of the MAC management calls the radio layer makes, until
// the MAC layer's code replaces them: the home channel is the configured
// channel; no band has a script.
#include "driver/hal/radio_seams.h"

#include "driver/hal/rate_state.h"
#include "driver/miniport/core/adapter.h"

UCHAR MacGetHomeChannel(AdapterContext* Adapter) { return Adapter->Channel; }

const RfScriptStep* MacBandScript(UCHAR, UINT* StepCount) {
  *StepCount = 0;
  return nullptr;
}
