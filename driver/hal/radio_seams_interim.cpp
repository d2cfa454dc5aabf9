// Interim bodies of the calls the RF initialisation makes into code not
// written yet: each records what it was asked (the gain index, the CCK
// level, the mode, the antenna toggle) and programs no register; the home
// channel is the configured channel.
#include "driver/hal/radio_seams.h"

#include "driver/miniport/adapter.h"

void HalSetCckCsThreshold(AdapterContext* Adapter, UCHAR Level) { Adapter->CckCsLevel = Level; }

void HalSetInitialGain(AdapterContext* Adapter, UCHAR Index) { Adapter->InitialGainIndex = Index; }

void HalProgramWirelessMode(AdapterContext* Adapter, UCHAR Mode) {}

void HalApplyChannelTxPower(AdapterContext* Adapter, UCHAR Channel) {}

void HalSwitchAntenna(AdapterContext* Adapter) {
  Adapter->CurrentAntenna = static_cast<UCHAR>(Adapter->CurrentAntenna ^ 1);
}

UCHAR MacGetHomeChannel(AdapterContext* Adapter) { return Adapter->Channel; }
