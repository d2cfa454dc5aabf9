// Interim body of the antenna switch until the antenna diversity lands: it
// toggles the stored antenna and programs no register.
#include "driver/hal/antenna.h"

#include "driver/miniport/adapter.h"

void HalSwitchAntenna(AdapterContext* Adapter) {
  Adapter->CurrentAntenna = static_cast<UCHAR>(Adapter->CurrentAntenna ^ 1);
}
