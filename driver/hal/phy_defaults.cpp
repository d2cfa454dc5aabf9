// The PHY part of the adapter defaults at initialisation: the radio
// layer's start values, the rate fallback step, the rate mirrors the TX
// control registers are first written from, and the last basic rates the
// protection frames go at until a rate set is applied.
#include "driver/hal/radio_defaults.h"
#include "driver/hal/rate_state.h"
#include "driver/miniport/core/adapter.h"

namespace {

constexpr USHORT kBasicRateMirrorStart = 0xFFFF;
constexpr UCHAR kResponseRateMirrorStart = 0xB4;
constexpr USHORT kLastCckBasicRateStart = 2;
constexpr USHORT kLastOfdmBasicRateStart = 12;

}  // namespace

void HalInitPhyDefaults(AdapterContext* Adapter) {
  HalInitRadioDefaults(Adapter);
  Adapter->FallbackStepValue = static_cast<UCHAR>(1u << (Adapter->AutoRateFallbackStep & 0x07));
  Adapter->BasicRateBitmap = kBasicRateMirrorStart;
  Adapter->ResponseRateMirror = kResponseRateMirrorStart;
  Adapter->LastCckBasicRate = kLastCckBasicRateStart;
  Adapter->LastOfdmBasicRate = kLastOfdmBasicRateStart;
  Adapter->UnclaimedInterrupts = 0;
}
