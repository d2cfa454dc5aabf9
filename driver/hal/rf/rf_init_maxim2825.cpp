// Initialisation of the MAX2825 (RF type 8): configuration, RF registers,
// AGC table, page-1 set-up and the OFDM and CCK baseband registers.
#include "driver/hal/hal_delay.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/rf/rf_calibration_tables.h"
#include "driver/hal/rf/rf_init.h"
#include "driver/hal/rf/rf_init_common.h"
#include "driver/hal/rf/rf_serial_bus.h"
#include "driver/miniport/interrupts/interrupts.h"

namespace {

// Brings up RF type 8 in one pass: configuration bytes inside the write window, pin set-up, RF
// registers with 1 ms after each, the AGC table, page 1, and last the OFDM and CCK tables. The
// adapter settings decide a few values: WirelessMode and ChannelSwitch choose the synthesizer
// words, and VerificationType changes two baseband bytes. Nothing is read back to confirm a step,
// so the order and the waits carry the sequence.
constexpr ULONG kWaitMs1 = 1000;
constexpr USHORT kAllPinsSelected = 0xFFFF;
constexpr USHORT kPinsStartOutput = 0xAC4;
constexpr UCHAR kOfdmAgcData = 0x4B;
constexpr UCHAR kOfdmAgcIndex = 0x4A;
constexpr UCHAR kPage1ControlBits = 0xC0;
constexpr UCHAR kPage1EvmBit = 0x01;

constexpr RfWrite kRfFirst[] = {{0, 0x40}, {1, 0xCA}, {2, 0x1007}};
// The synthesizer words of the fixed channel when ChannelSwitch is 0.
constexpr RfWrite kRfChannel36[] = {{3, 0x30CF}, {4, 0xCCC}};
// The values must fit the 14 bits this chip's bit-banged word has for them; 0x30A0 for register 3
// packs to 0x30A03.
constexpr RfWrite kRfChannel1[] = {{3, 0x30A0}, {4, 0x3333}};
// Register 5 is in none of these lists and is not written here.
constexpr RfWrite kRfRest[] = {{6, 0x400}, {7, 0x0A},  {8, 0x425}, {9, 0x33F},
                               {10, 0x3C0}, {11, 0x71}, {12, 0x18}};

}  // namespace

void HalInitRfMaxim2825(AdapterContext* Adapter, UCHAR Channel) {
  // Only these two configuration bytes need the write window, and it is closed again before the
  // pins are touched.
  HalConfigWritesOn(Adapter);
  HalWrite8(Adapter, RegConfig59, kConfig59RadioSetup);
  HalWrite8(Adapter, RegInterfaceByte, HalInterfaceByte(Adapter));
  HalConfigWritesOff(Adapter);

  // All pins are selected while the enable and the start output are written; the working select
  // mask follows only after that.
  HalWrite16(Adapter, RegRfPinsSelect, kAllPinsSelected);
  HalRestoreRfPinEnable(Adapter);
  HalWrite16(Adapter, RegRfPinsOutput, kPinsStartOutput);
  HalWrite16(Adapter, RegRfPinsSelect, HalRfSelectMask(Adapter));
  HalSetGpioEnable(Adapter);

  HalWriteRfList(Adapter, kRfFirst, kWaitMs1);
  // WirelessMode is compared for equality, so the automatic mode matches neither branch. In that
  // case, and whenever ChannelSwitch is not 0, registers 3 and 4 are left alone here.
  if (Adapter->ChannelSwitch == 0) {
    if (Adapter->WirelessMode == kWirelessMode5GHz) {
      HalWriteRfList(Adapter, kRfChannel36, kWaitMs1);
    } else if (Adapter->WirelessMode == kWirelessModeB || Adapter->WirelessMode == kWirelessModeG) {
      HalWriteRfList(Adapter, kRfChannel1, kWaitMs1);
    }
  }
  HalWriteRfList(Adapter, kRfRest, kWaitMs1);
  HalRestoreRfPinEnable(Adapter);

  // The load uses OFDM registers 0x4A and 0x4B, which the OFDM table below does not write.
  HalLoadGainTable(Adapter, kAgcMaxim2825, kOfdmAgcData, kOfdmAgcIndex);

  // This is not HalPage1Setup: the bits are only added, the EVM code is not used, and there is a
  // wait after every step. Interrupts stay masked until page 0 is selected again.
  MpDisableInterrupt(Adapter);
  HalSelectPage(Adapter, 1);
  HalDelay(Adapter, kWaitMs1);
  HalWrite8(Adapter, RegPage1Control,
            static_cast<UCHAR>(HalRead8(Adapter, RegPage1Control) | kPage1ControlBits));
  HalDelay(Adapter, kWaitMs1);
  // Only bit 0 is added, and the other bits keep what page 1 held.
  HalWrite8(Adapter, RegPage1Evm,
            static_cast<UCHAR>(HalRead8(Adapter, RegPage1Evm) | kPage1EvmBit));
  HalDelay(Adapter, kWaitMs1);
  HalSelectPage(Adapter, 0);
  HalDelay(Adapter, kWaitMs1);
  MpEnableInterrupt(Adapter);

  // VerificationType sets OFDM register 0x02 to 0x62 instead of 0x42, and CCK register 0x11 to
  // 0x88 instead of 0x00.
  const bool verification = Adapter->VerificationType != 0;
  const BbWrite ofdm[] = {
      {0x01, 0x80}, {0x02, UCHAR(verification ? 0x62 : 0x42)}, {0x03, 0x00}, {0x04, 0x00},
      {0x05, 0x00}, {0x06, 0x40}, {0x07, 0x00}, {0x08, 0x40}, {0x09, 0xFE}, {0x0C, 0x01},
      {0x0E, 0xD3}, {0x10, 0x04}, {0x12, 0x00}, {0x13, 0x00}, {0x14, 0x00}, {0x16, 0x00},
      {0x18, 0x6F}, {0x1A, 0x20}, {0x1C, 0x04}, {0x1D, 0xB5}, {0x1E, 0xB3}, {0x1F, 0x55},
      {0x20, 0x1F}, {0x22, 0x16}, {0x23, 0x78}, {0x24, 0x90}, {0x25, 0x00}, {0x26, 0x10},
      {0x27, 0x20}};
  const BbWrite cck[] = {
      {0x00, 0x88}, {0x03, 0x20}, {0x04, 0x64}, {0x05, 0x12}, {0x06, 0xFC}, {0x07, 0xD8},
      {0x08, 0x2E}, {0x10, 0xD3}, {0x11, UCHAR(verification ? 0x88 : 0x00)}, {0x12, 0x47},
      {0x13, 0xD8}, {0x19, 0x00}, {0x1A, 0xA0}, {0x1B, 0x08}, {0x40, 0x86}, {0x41, 0x6C},
      {0x42, 0x15}, {0x43, 0x05}, {0x4B, 0x04}};
  HalWriteOfdmTable(Adapter, ofdm);
  HalWriteCckTable(Adapter, cck);
}
