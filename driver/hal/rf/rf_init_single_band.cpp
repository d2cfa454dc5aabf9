// The steps the single-band chips' initialisations share.
#include "driver/hal/rf/rf_init_single_band.h"

#include "driver/hal/bb_access.h"
#include "driver/hal/hal_delay.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/signal/antenna.h"
#include "driver/hal/signal/gain_control.h"
#include "driver/hal/radio_seams.h"
#include "driver/hal/tx/tx_power.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/hal/rf/rf_access.h"
#include "driver/hal/rf/rf_calibration_tables.h"
#include "driver/hal/rf/rf_init_common.h"
#include "driver/hal/rf/rf_serial_bus.h"

namespace {

// Carries the steps that RF types 9 and 11 have in common, while each chip's own file supplies the
// analog word, the gain table and the baseband tables. The set-up runs first, the gain calibration
// falls within the chip's RF register sequence, and the page-1 step follows the AGC load. The
// finishing step must come after the baseband tables, because it writes over two registers they
// set.
constexpr ULONG kAnalogParam1On = 0xA0000B59;
constexpr USHORT kPinsStartOutput = 0x480;
constexpr USHORT kPinsStartSelectGpio0 = 0x88;
constexpr USHORT kPinsStartSelect = 0x488;
constexpr USHORT kGpioDisabled = 0;
constexpr ULONG kGpioSettleUs = 200000;
constexpr USHORT kAllBasicRates = 0xFFFF;
constexpr ULONG kBandConfig2C = 0x44;
constexpr ULONG kBandConfigGpio0 = 0x20100044;
constexpr ULONG kBandConfig = 0x100044;
constexpr ULONG kRfRegGainIndex = 1;
constexpr ULONG kRfRegGainValue = 2;
constexpr UCHAR kTxAntennaBoth = 3;
constexpr UCHAR kTxAntennaFixed = 0;
constexpr ULONG kWaitMs1 = 1000;
constexpr ULONG kFrontEnd = 0x15C00002;

}  // namespace

void HalSingleBandSetup(AdapterContext* Adapter, ULONG AnalogConfig) {
  HalConfigWritesOn(Adapter);
  HalWrite8(Adapter, RegConfig59, kConfig59RadioSetup);
  HalWrite32(Adapter, RegAnalogParam1, kAnalogParam1On);
  HalWrite8(Adapter, RegInterfaceByte, HalInterfaceByte(Adapter));
  HalConfigWritesOff(Adapter);

  HalWrite16(Adapter, RegRfPinsOutput, kPinsStartOutput);
  HalRestoreRfPinEnable(Adapter);
  // With GPIO0 routed the select value is 0x88 as it stands; otherwise the chip's select mask is
  // joined with 0x488, which adds bit 10 to those two bits.
  HalWrite16(Adapter, RegRfPinsSelect,
             HalGpio0Routed(Adapter) ? kPinsStartSelectGpio0
                                     : static_cast<USHORT>(HalRfSelectMask(Adapter) | kPinsStartSelect));
  // The GPIO enable is held at 0 for 200 ms before the board's value is written.
  HalWrite16(Adapter, RegGpioEnable, kGpioDisabled);
  HalDelay(Adapter, kGpioSettleUs);
  HalSetGpioEnable(Adapter);

  HalWrite32(Adapter, RegAnalogConfig, AnalogConfig);
  HalWrite16(Adapter, RegBasicRates, kAllBasicRates);
  // The "2C" test comes first. Revision 0x01000100 without b2ndCut keeps the default even when
  // EnableGPIO0 is set, while every other revision with EnableGPIO0 takes the GPIO0 word. That is
  // wider than HalGpio0Routed, which accepts one revision only.
  ULONG band = kBandConfig;
  if (HalIs2C(Adapter)) {
    band = kBandConfig2C;
  } else if (Adapter->EnableGPIO0 && Adapter->ChipRevision != kChipRevision01000100) {
    band = kBandConfigGpio0;
  }
  HalWrite32(Adapter, RegBandConfig, band);
}

void HalSingleBandGainCalibration(AdapterContext* Adapter, const USHORT* Table) {
  // Register 1 selects the index and register 2 then takes its value, so each pair must stay
  // together and in this order. Table must hold 95 entries. Afterwards register 2 holds the last
  // table value, and both callers write their own value to it again.
  for (ULONG index = 1; index <= kRfGainTableEntries; ++index) {
    HalWriteRfRegister(Adapter, kRfRegGainIndex, index);
    HalWriteRfRegister(Adapter, kRfRegGainValue, Table[index - 1]);
  }
}

void HalSingleBandPage1(AdapterContext* Adapter) {
  if (Adapter->VerificationType != 0 && !HalIs2C(Adapter)) {
    HalPage1Setup(Adapter);
  } else {
    HalPage1SetupAlternative(Adapter);
  }
}

void HalSingleBandFinish(AdapterContext* Adapter, UCHAR Channel) {
  HalApplyChannelTxPower(Adapter, Channel);
  // RXAntenna flips one bit in each register: bit 6 of CCK 0x10 and bit 7 of OFDM 0x26. Both
  // chips' tables write these registers too, so running this earlier would lose the choice.
  if (Adapter->RXAntenna == 0) {
    HalWriteCck(Adapter, 0x10, 0x9B);
    HalWriteOfdm(Adapter, 0x26, 0x90);
  } else {
    HalWriteCck(Adapter, 0x10, 0xDB);
    HalWriteOfdm(Adapter, 0x26, 0x10);
  }
  // A TXAntenna of 0 writes 3, and any other value writes 0.
  HalWrite8(Adapter, RegTxAntenna, Adapter->TXAntenna == 0 ? kTxAntennaBoth : kTxAntennaFixed);
  HalDelay(Adapter, kWaitMs1);
  HalWrite32(Adapter, RegFrontEnd, kFrontEnd);
  HalRestoreRfPinEnable(Adapter);
}
