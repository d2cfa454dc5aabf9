// LED set-up.
#include "driver/hal/led_setup.h"

#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/radio_timers.h"
#include "driver/hal/rf/rf_init_common.h"

namespace {

// Settles the LED fields from CustomLEDConfig, copies the mode into the chip's LED bit and then
// starts the blink timer, so the fields are set before the timer can fire.
constexpr UCHAR kLedConfigVrel = 4;
constexpr UCHAR kLedConfigBlink = 5;
constexpr USHORT kBlinkPeriod = 10;
constexpr UCHAR kLedModeBit = 0x10;
constexpr UINT kFastLedMs = 24;
constexpr UINT kLedMs = 50;

}  // namespace

void HalInitLed(AdapterContext* Adapter) {
  const bool board1 = Adapter->BoardType == 1;
  switch (Adapter->CustomLEDConfig) {
    case kLedConfigVrel:
      Adapter->LedMode = 1;
      Adapter->LedState = 0;
      Adapter->LedBlinkTicks = board1 ? Adapter->LEDVrelPeriod : kBlinkPeriod;
      break;
    case kLedConfigBlink:
      Adapter->LedBlinkTicks = kBlinkPeriod;
      Adapter->LedMode = 1;
      Adapter->LedState = 0;
      break;
    // Other configurations keep the LedMode already in the adapter, and the bit below follows it.
    default: break;
  }
  HalConfigWritesOn(Adapter);
  const UCHAR misc = HalRead8(Adapter, RegBusDelay);
  // Only bit 4 changes: 0x23 becomes 0x33 when LedMode is non-zero, and the register's other bits
  // are written back as read.
  HalWrite8(Adapter, RegBusDelay,
            static_cast<UCHAR>(Adapter->LedMode ? misc | kLedModeBit : misc & ~kLedModeBit));
  HalConfigWritesOff(Adapter);
  const bool fast = Adapter->CustomLEDConfig == kLedConfigVrel && board1;
  NdisMSetPeriodicTimer(HalTimer(Adapter, TimerId::LedBlink), fast ? kFastLedMs : kLedMs);
}
