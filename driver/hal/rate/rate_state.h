// The rate vocabulary of the radio layer: rates in 500 kb/s units (2 = 1
// Mb/s, 108 = 54 Mb/s; bit 7 marks a basic rate in a rate set), the chip's
// hardware rate index, the rate words the frame paths read and the
// preamble state their air-time computations follow.
#pragma once

#include "platform/kernel/ndis_types.h"

struct AdapterContext;
struct BssDescriptor;

inline constexpr UCHAR kRateBasicFlag = 0x80;
inline constexpr ULONG kStandardRateCount = 12;
// The twelve standard rates in table order.
inline constexpr UCHAR kStandardRates[kStandardRateCount] = {2, 4, 11, 22, 12, 18,
                                                             24, 36, 48, 72, 96, 108};
// Room of the current BSS rate set.
inline constexpr ULONG kBssRateSetRoom = 16;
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
  // The current BSS rate set (rates with bit 7 for basic rates): the
  // adapter's own set until a join adopts the BSS's.
  UCHAR BssRates[kBssRateSetRoom];
  UCHAR BssRateCount;
  // The rate fallback's step value, 1 << AutoRateFallbackStep.
  UCHAR FallbackStepValue;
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
// TRUE in wireless mode 4 for 12, 18, 24, 36 and 48.
BOOLEAN HalIsMandatoryOfdmRate(AdapterContext* Adapter, UCHAR Rate);

// Rate sets: a byte array and a count (bit 7 of a byte marks a basic
// rate); a count above 127 holds nothing.
//
// The adapter's own set: each standard rate, in table order, valid in the
// mode and offered by its RateSetting (2 marks it basic); its count.
ULONG HalBuildSupportedRates(AdapterContext* Adapter, UCHAR Mode);
// Keeps in place, in order, each standard rate whose RateSetting is 2
// (BasicOnly) or not 0; zeroes the freed tail; the new count.
ULONG HalFilterRateSetBySettings(AdapterContext* Adapter, UCHAR* Rates, ULONG Count, BOOLEAN BasicOnly);
// Drops from the current BSS rate set every rate not valid in the current
// wireless mode.
void HalFilterBssRatesForMode(AdapterContext* Adapter);
// The Supported Rates and Extended Supported Rates elements' contents
// (each at most Count bytes) and their lengths.
void HalSplitRateSet(AdapterContext* Adapter, UCHAR Mode, const UCHAR* Rates, ULONG Count, UCHAR* Supported,
                     ULONG* SupportedCount, UCHAR* Extended, ULONG* ExtendedCount);
// TRUE when a rate list (bit 7 masked) holds 12, 18, 23-43 or 45-127.
BOOLEAN HalRatesHaveOfdm(const UCHAR* Rates, ULONG Count);
// TRUE when the BSS's supported or extended supported rates hold one
// (HalRatesHaveOfdm): the BSS is more than an 802.11b one.
BOOLEAN HalBssHasOfdmRates(const BssDescriptor* Bss);
// The choices of a set in a mode (bit 7 masked); 0 when none qualifies.
UCHAR HalGetHighestRate(AdapterContext* Adapter, UCHAR Mode, const UCHAR* Rates, ULONG Count);
UCHAR HalGetLowestRate(AdapterContext* Adapter, UCHAR Mode, const UCHAR* Rates, ULONG Count);
UCHAR HalGetLastBasicRate(AdapterContext* Adapter, UCHAR Mode, const UCHAR* Rates, ULONG Count);
UCHAR HalGetFirstBasicRate(AdapterContext* Adapter, UCHAR Mode, const UCHAR* Rates, ULONG Count);
UCHAR HalGetSecondBasicRate(AdapterContext* Adapter, UCHAR Mode, const UCHAR* Rates, ULONG Count);
// From the end, the first CCK (OFDM) rate marked basic; 2 (12) for an
// empty set.
UCHAR HalGetLastCckBasicRate(const UCHAR* Rates, ULONG Count);
UCHAR HalGetLastOfdmBasicRate(const UCHAR* Rates, ULONG Count);
// The rate a control response to a frame sent at `Rate` goes at, for a
// BSS of the given rate set: the highest basic rate of the frame's own
// modulation not above `Rate`, else the highest mandatory one (802.11).
UCHAR HalGetResponseBasicRate(const UCHAR* Rates, ULONG Count, UCHAR Rate);
// Programs the rate words and the rate registers for a set.
void HalApplyRateSet(AdapterContext* Adapter, UCHAR Mode, const UCHAR* Rates, ULONG Count);
// RegBasicRates (I/O 0x2C) from a set, and its mirror.
void HalSetBasicRateBitmap(AdapterContext* Adapter, UCHAR Mode, const UCHAR* Rates, ULONG Count);
// RegResponseRate (I/O 0x34) and its mirror.
void HalSetResponseRate(AdapterContext* Adapter, const UCHAR* Rates, ULONG Count, UCHAR BasicRate,
                        UCHAR ManagementRate);
// The PHY part of the adapter defaults at initialisation.
void HalInitPhyDefaults(AdapterContext* Adapter);
