// MacBuildRateSet: the adapter's own rate set of a wireless mode from the
// RateSetting values (with rebuild set it also becomes the current BSS
// rate set and the rate indices start again at 0), then applied.
#include "driver/hal/rate/rate_state.h"
#include "driver/mac/link/rate_adaptation.h"
#include "driver/miniport/core/adapter.h"

NDIS_STATUS MacBuildRateSet(AdapterContext* Adapter, UCHAR Mode, ULONG Rebuild) {
  if (Rebuild != 0) {
    RateAdaptState& s = Adapter->RateAdapt;
    s.TopIndex = s.CurrentIndex = s.BasicIndex = 0;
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
