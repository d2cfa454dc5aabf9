// LED patterns. The blink timer runs at dispatch level without the adapter
// lock; the LED state and the counters it reads are plain values.
#include "driver/mac/link/led_patterns.h"

#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/rate/rate_state.h"
#include "driver/hal/rf/rf_serial_bus.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/config_registers.h"

// Decides what the two LEDs show and drives them through whichever pins or configuration bits the
// board uses. MacLedBlinkTimer counts ticks and, on those it acts on, has Pattern turn link,
// survey, join and traffic state into LED flags, which MacSetLeds writes to the hardware and keeps
// in LedState. The next pattern reads LedState back to blink, so the flags must be stored after
// each drive. The two-pin pattern also keeps its countdowns in MacLedShared from tick to tick.
LedSharedState MacLedShared;

namespace {

constexpr UCHAR kConfigTwoPins = 4;  // general-purpose pins on board type 1
constexpr UCHAR kConfigBits = 5;
constexpr UCHAR kConfigOnePin = 6;

// The general-purpose output register (8 bits).
constexpr ULONG RegGpioOutput = 0x90;

constexpr UCHAR kLed0ConfigBit = 0x10;
constexpr UCHAR kLed1ConfigBit = 0x20;
constexpr UCHAR kPin0 = 0x01;
constexpr UCHAR kPin1 = 0x02;
constexpr UCHAR kGpioEnableKeep = 0x80;

constexpr USHORT kIdleBlinkPeriod = 10;
constexpr USHORT kCckBlinkPeriod = 4;
constexpr USHORT kOfdmBlinkPeriod = 2;

bool OnPins(const AdapterContext* Adapter) {
  return Adapter->CustomLEDConfig == kConfigTwoPins && Adapter->BoardType == 1;
}

bool Linked(const AdapterContext* Adapter) {
  return Adapter->LinkUp != 0 || Adapter->IbssLinkUp != 0;
}

// One general-purpose pin as an output at `level`, after the RF pins'
// select mask.
void DrivePin(AdapterContext* Adapter, UCHAR Pin, bool Level) {
  HalWrite16(Adapter, RegRfPinsSelect,
             static_cast<USHORT>(HalRead16(Adapter, RegRfPinsSelect) | HalRfSelectMask(Adapter)));
  HalWrite8(Adapter, RegGpioEnable, static_cast<UCHAR>(HalRead8(Adapter, RegGpioEnable) | Pin));
  // Read back so that only this pin changes and the other LED's pin keeps its level.
  const UCHAR out = HalRead8(Adapter, RegGpioOutput);
  HalWrite8(Adapter, RegGpioOutput, static_cast<UCHAR>(Level ? out | Pin : out & ~Pin));
}

// The sense is the reverse of DrivePin: here a 0 lights the LED.
void DriveConfigBit(AdapterContext* Adapter, UCHAR Bit, bool Lit) {
  if (Lit) {
    MpClearConfigBits(Adapter, RegConfig5E, Bit);
  } else {
    MpSetConfigBits(Adapter, RegConfig5E, Bit);
  }
}

void DriveOnePin(AdapterContext* Adapter, bool Lit) {
  HalWrite16(Adapter, RegRfPinsSelect,
             static_cast<USHORT>(HalRead16(Adapter, RegRfPinsSelect) | HalRfSelectMask(Adapter)));
  // Of the old enable bits only bit 7 survives; pin 1 becomes an output and pin 0 only with
  // EnableGPIO0. Without it 0x8C becomes 0x82.
  const UCHAR enable = HalRead8(Adapter, RegGpioEnable);
  HalWrite8(Adapter, RegGpioEnable,
            static_cast<UCHAR>((enable & kGpioEnableKeep) | kPin1 | (Adapter->EnableGPIO0 ? kPin0 : 0)));
  const UCHAR out = HalRead8(Adapter, RegGpioOutput);
  HalWrite8(Adapter, RegGpioOutput, static_cast<UCHAR>(Lit ? out | kPin1 : out & ~kPin1));
}

bool Remembered(const AdapterContext* Adapter, ULONG Led) { return (Adapter->LedState & Led) != 0; }

ULONG Toggled(const AdapterContext* Adapter, ULONG Led) { return Remembered(Adapter, Led) ? 0 : Led; }

bool Active(const AdapterContext* Adapter) {
  return Adapter->TxPath.LowRingCompleted != 0 || Adapter->RxStats.Indicated != 0;
}

// The activity countdown after a lit tick, by the tick's traffic: bytes
// sent and received (D), bytes sent (T).
UCHAR ActivityCountdownFor(LONGLONG D, LONGLONG T) {
  struct Row {
    LONGLONG Bytes;
    UCHAR Countdown;
  };
  static constexpr Row kByTraffic[] = {{70000, 1}, {60000, 2}, {46000, 3}, {31000, 4},
                                       {15200, 6}, {2500, 10}, {1520, 15}, {700, 20}};
  // The rows fall in size and the first one exceeded wins, so their order matters. 50,000 bytes
  // pass over 70,000 and 60,000 and exceed 46,000, giving 3: three dark ticks before the next
  // flash. Heavier traffic therefore flashes faster.
  for (const Row& row : kByTraffic) {
    if (D > row.Bytes) return row.Countdown;
  }
  if (T > 10 || D > 400) return 40;
  if (T > 0 || D > 200) return 100;
  return 244;
}

ULONG TwoPinLed1(AdapterContext* Adapter) {
  UCHAR& c = MacLedShared.Led1Countdown;
  if (Adapter->SurveyRunning) {
    if (Remembered(Adapter, kLed1)) {
      // During a survey the LED is lit for 21 ticks, the one that sets 20 and the 20 counted down,
      // then dark for 16. The upper bound catches a lit LED with 119 left over from the unlinked
      // blink, which goes dark at once instead of staying lit that long.
      if (c >= 1 && c <= 30) {
        --c;
        return kLed1;
      }
      c = 15;
      return 0;
    }
    if (c == 0) {
      c = 20;
      return kLed1;
    }
    --c;
    return 0;
  }
  if (Linked(Adapter)) return kLed1;
  // Without a link or a survey the LED is lit for one tick in 120.
  if (c == 0) {
    c = 119;
    return kLed1;
  }
  --c;
  return 0;
}

ULONG TwoPinLed0(AdapterContext* Adapter) {
  if (!Linked(Adapter)) return 0;
  const ULONGLONG sent = Adapter->TxCompletion.Bytes;
  const ULONGLONG sum = Adapter->RxStats.DirectedBytes + sent;
  // Taken as signed, a sum that went backwards gives a negative difference, which exceeds no
  // threshold and counts as no traffic.
  const LONGLONG d = static_cast<LONGLONG>(sum - Adapter->LedTrafficSum);
  Adapter->LedTrafficSum = sum;
  const LONGLONG t = static_cast<LONGLONG>(sent - MacLedShared.PreviousTxBytes);
  MacLedShared.PreviousTxBytes = sent;
  UCHAR& a = MacLedShared.ActivityCountdown;
  if (a != 0) {
    --a;
    // Traffic that picks up cuts short a wait chosen while it was quiet: with 243 ticks left, 50
    // bytes in a tick bring it to 35 and 40,000 bring it to 4.
    if (d > 31200 && a > 4) {
      a = 4;
    } else if (d > 10 && a > 40) {
      a = 35;
    }
    return 0;
  }
  a = ActivityCountdownFor(d, t);
  return kLed0;
}

ULONG ConfigBitsPattern(AdapterContext* Adapter) {
  if (MacIsJoinInProgress(Adapter)) {
    Adapter->LedBlinkTicks = kIdleBlinkPeriod;
    return kLed0 | Toggled(Adapter, kLed1);
  }
  if (!Linked(Adapter)) {
    Adapter->LedBlinkTicks = kIdleBlinkPeriod;
    return kLed0;
  }
  // Sets the wait before the next pattern, not this one; a CCK rate blinks more slowly than an
  // OFDM one.
  Adapter->LedBlinkTicks =
      HalIsCckRate(static_cast<UCHAR>(Adapter->DataRate)) ? kCckBlinkPeriod : kOfdmBlinkPeriod;
  if (!Active(Adapter)) return kLed0 | kLed1;
  return kLed0 | Toggled(Adapter, kLed1);
}

ULONG Pattern(AdapterContext* Adapter) {
  switch (Adapter->CustomLEDConfig) {
    case kConfigTwoPins:
      if (OnPins(Adapter)) return TwoPinLed0(Adapter) | TwoPinLed1(Adapter);
      {
        const ULONG led1 = Adapter->SurveyRunning ? Toggled(Adapter, kLed1)
                                                  : (Linked(Adapter) ? kLed1 : 0);
        // LED0 lights only if it was dark at the last pattern, so steady traffic makes it
        // alternate rather than stay lit.
        const bool flash = Linked(Adapter) && !Remembered(Adapter, kLed0) && Active(Adapter);
        return led1 | (flash ? kLed0 : 0);
      }
    case kConfigBits: return ConfigBitsPattern(Adapter);
    case kConfigOnePin: return kLed1;
    default: return 0;
  }
}

}  // namespace

void MacSetLeds(AdapterContext* Adapter, ULONG Flags) {
  const bool led0 = (Flags & kLed0) != 0;
  const bool led1 = (Flags & kLed1) != 0;
  switch (Adapter->CustomLEDConfig) {
    case kConfigTwoPins:
      if (OnPins(Adapter)) {
        DrivePin(Adapter, kPin1, led0);
        DrivePin(Adapter, kPin0, led1);
      } else {
        DriveConfigBit(Adapter, kLed0ConfigBit, led0);
        DriveConfigBit(Adapter, kLed1ConfigBit, led1);
      }
      break;
    case kConfigBits:
      DriveConfigBit(Adapter, kLed0ConfigBit, led0);
      DriveConfigBit(Adapter, kLed1ConfigBit, led1);
      break;
    case kConfigOnePin:
      // Pattern gives this wiring the same flags each time, so the registers are written only on a
      // real change, such as the radio going off or on.
      if (Flags == Adapter->LedState) return;
      DriveOnePin(Adapter, led1);
      break;
    default: return;
  }
  Adapter->LedState = static_cast<UCHAR>(Flags);
}

void MacLedBlinkTimer(AdapterContext* Adapter) {
  Adapter->LedBlinkCounter = static_cast<USHORT>(Adapter->LedBlinkCounter + 1);
  // The counter has to pass the period, so 10 acts on every 11th tick, 4 on every 5th and 2 on
  // every 3rd; 0 acts on every tick.
  if (Adapter->LedBlinkTicks != 0 && Adapter->LedBlinkCounter <= Adapter->LedBlinkTicks) return;
  Adapter->LedBlinkCounter = 0;
  if (Adapter->RFOff) {
    MacSetLeds(Adapter, 0);
    return;
  }
  // The pattern has to be computed before the counts are cleared, since Active reads them as the
  // traffic since the last pattern.
  MacSetLeds(Adapter, Pattern(Adapter));
  Adapter->TxPath.LowRingCompleted = 0;
  Adapter->RxStats.Indicated = 0;
}
