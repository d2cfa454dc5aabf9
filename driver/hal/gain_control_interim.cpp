// Interim bodies of the gain settings until the gain control lands: each
// records what it was asked and programs no register.
#include "driver/hal/gain_control.h"

#include "driver/miniport/adapter.h"

void HalSetCckCsThreshold(AdapterContext* Adapter, UCHAR Level) { Adapter->CckCsLevel = Level; }

void HalSetInitialGain(AdapterContext* Adapter, UCHAR Index) { Adapter->InitialGainIndex = Index; }
