// Interim bodies of the MAC management calls the radio layer makes, until
// the MAC layer's code replaces them: no band has a script.
#include "driver/hal/radio_seams.h"

#include "driver/hal/rate/rate_state.h"
#include "driver/miniport/core/adapter.h"

const RfScriptStep* MacBandScript(UCHAR, UINT* StepCount) {
  *StepCount = 0;
  return nullptr;
}
