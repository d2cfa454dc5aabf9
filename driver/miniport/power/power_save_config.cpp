// The power-save configuration register (see power_save_config.h).
#include "driver/miniport/power/power_save_config.h"

#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/eeprom.h"

void MpProgramPowerSaveConfig(AdapterContext* Adapter) {
  HalWrite8(Adapter, RegEepromCommand, kEepromModeConfigWrite);
  // Bits 6-7 power the RF chip down and belong to the RF power state: they
  // stay as the last power change left them, so a dozing or switched-off
  // radio is not powered up behind the driver's back.
  const UCHAR rfPower = static_cast<UCHAR>(HalRead8(Adapter, RegPowerSaveConfig) & kPowerSaveRfDown);
  const UCHAR lowTraffic = Adapter->PsLowTraffic == 1 ? kPowerSavePsBit : 0;
  HalWrite8(Adapter, RegPowerSaveConfig,
            static_cast<UCHAR>(rfPower | lowTraffic | (Adapter->ThreeWireModeBits & kPowerSaveThreeWireMask)));
  HalWrite8(Adapter, RegEepromCommand, 0);
}
