// Interim bodies of the MAC management calls the radio layer makes, until
// the MAC layer's code replaces them: the home channel is the configured
// channel; the rate set is built from the RateSetting values (with
// rebuild set the adapter's own set becomes the current BSS rate set) and
// applied, the data rate kept as it is; no band has a script. The
// disconnect does nothing; it is weak so that the OID code's own body
// takes its place as soon as it is linked.
#include "driver/hal/radio_seams.h"

#include "driver/hal/rate_state.h"
#include "driver/miniport/core/adapter.h"

UCHAR MacGetHomeChannel(AdapterContext* Adapter) { return Adapter->Channel; }

NDIS_STATUS MacBuildRateSet(AdapterContext* Adapter, UCHAR Mode, ULONG Arg) {
  if (Arg != 0) {
    const ULONG count = HalBuildSupportedRates(Adapter, Mode);
    NdisZeroMemory(Adapter->BssRates, sizeof Adapter->BssRates);
    NdisMoveMemory(Adapter->BssRates, Adapter->SupportedRates, count);
    Adapter->BssRateCount = static_cast<UCHAR>(count);
  }
  Adapter->CurrentTxRate = static_cast<UCHAR>(Adapter->DataRate);
  HalApplyRateSet(Adapter, Mode, Adapter->BssRates, Adapter->BssRateCount);
  HalBuildSupportedRates(Adapter, Mode);
  return NDIS_STATUS_SUCCESS;
}

void MacResetRateAdaptation(AdapterContext*) {}
void MacSelectInitialRate(AdapterContext*) {}

const RfScriptStep* MacBandScript(UCHAR, UINT* StepCount) {
  *StepCount = 0;
  return nullptr;
}

__attribute__((weak)) void MpDisconnect(AdapterContext*, BOOLEAN) {}
