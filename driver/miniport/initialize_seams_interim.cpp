// Interim bodies of initialisation's and halt's calls into code not written
// yet. They do nothing, except the two that give the start values the RF
// initialisation already depends on: the chip revision read from the
// revision code of RegTxConfig, and the beacon flag it implies. A line goes
// when its owner's code defines the function.
#include "driver/miniport/initialize_seams.h"

#include "driver/hal/radio_ports.h"
#include "driver/miniport/adapter.h"

namespace {

// RegTxConfig bits 25-27: the chip's revision code.
constexpr unsigned kRevisionCodeShift = 25;
constexpr ULONG kRevisionCodeMask = 0x7;

}  // namespace

void HalInitPhyDefaults(AdapterContext*) {}
void HalResetRateState(AdapterContext*) {}

void HalReadChipRevision(AdapterContext* Adapter) {
  const ULONG code = (HalRead32(Adapter, RegTxConfig) >> kRevisionCodeShift) & kRevisionCodeMask;
  switch (code) {
    case 2: Adapter->ChipRevision = kChipRevision00000100; break;
    case 3: Adapter->ChipRevision = kChipRevision00000200; break;
    case 5: Adapter->ChipRevision = kChipRevision01000200; break;
    default: Adapter->ChipRevision = kChipRevision01000100; break;
  }
}

void HalInitBeaconFlags(AdapterContext* Adapter) {
  if (Adapter->ChipRevision == kChipRevision00000100) Adapter->bTurboTSF = 1;
}

void HalInitRadarDetector(AdapterContext*) {}
void HalInitLed(AdapterContext*) {}

void MacInitRateAdaptation(AdapterContext*) {}
void MacInitSpectrumDefaults(AdapterContext*) {}
void MacApResetStationTable(AdapterContext*) {}
void MacInitialConnect(AdapterContext*) {}
void MacStop(AdapterContext*) {}
void MacSetLeds(AdapterContext*, ULONG) {}
void MacRequestSurveyStop(AdapterContext*) {}

void MpAllocateRxCaches(AdapterContext*) {}
void MpFreeRxCaches(AdapterContext*) {}

void MpClearWakePatterns(AdapterContext*) {}
