// The PHY part of the adapter defaults at initialisation: the radio
// layer's start values, the rate fallback step, the vendor OIDs' tuning
// values, the per-channel TX power tables (the EEPROM read fills them
// next), the rate mirrors the TX control registers are first written
// from, and the last basic rates the protection frames go at until a rate
// set is applied.
#include "driver/hal/radio_defaults.h"
#include "driver/hal/rate/rate_state.h"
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
  Adapter->BbRegister1LowBits = 0;
  Adapter->Register99LowBits = 0;
  NdisZeroMemory(Adapter->EepromCckTxPower, sizeof Adapter->EepromCckTxPower);
  NdisZeroMemory(Adapter->CckTxPower, sizeof Adapter->CckTxPower);
  NdisZeroMemory(Adapter->EepromOfdmTxPower, sizeof Adapter->EepromOfdmTxPower);
  NdisZeroMemory(Adapter->OfdmTxPower, sizeof Adapter->OfdmTxPower);
  Adapter->BasicRateBitmap = kBasicRateMirrorStart;
  Adapter->ResponseRateMirror = kResponseRateMirrorStart;
  Adapter->LastCckBasicRate = kLastCckBasicRateStart;
  Adapter->LastOfdmBasicRate = kLastOfdmBasicRateStart;
  Adapter->UnclaimedInterrupts = 0;
}
