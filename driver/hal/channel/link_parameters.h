// The radio's link parameters saved when a survey leaves the home channel
// and put back when it returns.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Saves the home channel, the wireless mode, the rate indices and rate
// words, the adapter's and the BSS's rate sets, the gain index and the CCK
// threshold level. An associated station then announces power save to its
// access point (two null-data frames) so that it buffers frames meanwhile.
void HalSaveLinkParameters(AdapterContext* Adapter);
// Puts the saved parameters back (the data rate and the TX rate from the
// saved rate index), restores a desired SSID that a directed scan replaced,
// with DIG the saved gain and CCK level, and programs the saved wireless
// mode: through the band command (Command) where the band switch is in
// use, else directly. The status of that step.
NDIS_STATUS HalRestoreLinkParameters(AdapterContext* Adapter, ULONG Command);
