// MpProgramBeaconTiming: the beacon interval and ATIM window of the own
// IBSS or access point into the chip, and the beacon interrupts enabled
// where the driver needs them.
#include "driver/hal/rate/erp.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/init/config_registers.h"
#include "driver/miniport/interrupts/interrupts.h"

namespace {

constexpr ULONG RegAtimWindow = 0x72;      // 16 bits, time units
constexpr ULONG RegBeaconTiming74 = 0x74;  // 16 bits
constexpr USHORT kBeaconTiming74Value = 1000;
constexpr UCHAR kPage1BeaconTimingBit = 0x10;
// The ATIM and beacon interrupts (status bits 12 and 13).
constexpr USHORT kInterruptAtimAndBeacon = 0x3000;

}  // namespace

void MpProgramBeaconTiming(AdapterContext* Adapter) {
  HalResetTurboTsf(Adapter);
  HalWrite16(Adapter, RegBeaconInterval, Adapter->BeaconInterval);
  HalWrite16(Adapter, RegAtimWindow, Adapter->AtimWindow);
  MpDisableInterrupt(Adapter);
  MpSelectRegisterPage(Adapter, 1);
  HalWrite8(Adapter, RegPage1Control, static_cast<UCHAR>(HalRead8(Adapter, RegPage1Control) | kPage1BeaconTimingBit));
  MpSelectRegisterPage(Adapter, 0);
  MpEnableInterrupt(Adapter);
  HalWrite16(Adapter, RegBeaconTiming74, kBeaconTiming74Value);
  if (Adapter->AtimWindow != 0 || Adapter->ActingAsAp) {
    Adapter->InterruptMask |= kInterruptAtimAndBeacon;
    MpEnableInterrupt(Adapter);
  }
}
