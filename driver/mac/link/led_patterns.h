// The adapter's two LEDs: driving them by the board's wiring
// (CustomLEDConfig) and the blink timer's decision of what they show each
// tick (link, join, site survey, traffic and its rate).
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// LED flags: bit 0 LED0, bit 1 LED1; 1 = lit.
inline constexpr ULONG kLed0 = 0x01;
inline constexpr ULONG kLed1 = 0x02;

// The LED countdowns and the transmitted-bytes mark of the two-pin
// pattern are one set for the whole driver, shared by every adapter
// without a lock (plain bytes and a counter, as the blink ticks of one
// adapter never overlap).
struct LedSharedState {
  UCHAR Led1Countdown;
  UCHAR ActivityCountdown;
  ULONGLONG PreviousTxBytes;
};
extern LedSharedState MacLedShared;

// Drives the LEDs to `Flags` by CustomLEDConfig and remembers the flags in
// LedState: 4 on board type 1 on the general-purpose pins (LED0 output
// bit 1, LED1 bit 0), 4 on other boards and 5 on bits 0x10 (LED0) and 0x20
// (LED1) of configuration register 0x5E, cleared to light; 6 the one LED
// (LED1) on output bit 1, written only when the flags change. Any other
// configuration writes nothing and remembers nothing.
void MacSetLeds(AdapterContext* Adapter, ULONG Flags);

// The blink timer's work (its guard holds the reference and stops it on
// halt or removal): acts on every tick past the blink period, switches
// both LEDs off while the radio is off, else computes the pattern of the
// configuration, drives it and clears the two activity counts.
void MacLedBlinkTimer(AdapterContext* Adapter);
