// The rate vocabulary of the radio layer: rates in 500 kb/s units (2 = 1
// Mb/s, 108 = 54 Mb/s; bit 7 marks a basic rate in a rate set), the chip's
// hardware rate index, the rate words the frame paths read and the
// preamble state their air-time computations follow.
#pragma once

#include "platform/kernel/ndis_types.h"

struct AdapterContext;

inline constexpr UCHAR kRateBasicFlag = 0x80;
inline constexpr ULONG kStandardRateCount = 12;
// The twelve standard rates in table order.
inline constexpr UCHAR kStandardRates[kStandardRateCount] = {2, 4, 11, 22, 12, 18,
                                                             24, 36, 48, 72, 96, 108};
// The preamble mode under which CCK frames above 1 Mb/s take the short preamble.
inline constexpr UCHAR kPreambleModeShort = 3;

struct RateState {
  // Rate words, 500 kb/s units.
  USHORT DataRate;  // the current TX rate
  USHORT LowestRate;
  USHORT BasicRate;       // the last basic rate of the set
  USHORT ManagementRate;  // the first basic rate
  USHORT SecondBasicRate;
  USHORT LastCckBasicRate;   // default 2
  USHORT LastOfdmBasicRate;  // default 12
  UCHAR DataRateHwIndex;
  UCHAR BasicRateHwIndex;
  USHORT BasicRateBitmap;  // mirror of RegBasicRates
  UCHAR ResponseRateMirror;  // mirror of RegResponseRate
  UCHAR SupportedRates[kStandardRateCount];
  UCHAR SupportedRateCount;
  // Set by the MAC management's rate adoption: every CCK frame takes the
  // long preamble.
  UCHAR ForceLongPreamble;
  // The protection timer's long-preamble flag.
  UCHAR ProtectionLongPreamble;
};

UCHAR HalRateToHwIndex(UCHAR Rate);
BOOLEAN HalIsCckRate(UCHAR Rate);
BOOLEAN HalIsOfdmRate(UCHAR Rate);
BOOLEAN HalIsStandardRate(UCHAR Rate);
// Mode 1: 12-108 except 22; mode 2: up to 22 except 12 and 18; mode 4: 2-108.
BOOLEAN HalIsRateValidForMode(AdapterContext* Adapter, UCHAR Mode, UCHAR Rate);
USHORT HalGetDefaultRate(AdapterContext* Adapter);
BOOLEAN HalIsLongPreambleForced(AdapterContext* Adapter);
// Data, basic, management and second basic rate = 4 (2 Mb/s).
void HalResetRateState(AdapterContext* Adapter);
