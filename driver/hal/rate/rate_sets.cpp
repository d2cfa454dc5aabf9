// Rate sets: the adapter's own set from the RateSetting values, the split
// into the two rate elements, the highest, lowest and basic rates of a
// set in a wireless mode, and the rate words and registers a set programs.
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_seams.h"
#include "driver/hal/rate/rate_state.h"
#include "driver/mac/mgmt/bss_descriptor.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/initialize_seams.h"

namespace {

constexpr ULONG RegBasicRates = 0x2C;    // 16 bits
constexpr ULONG RegResponseRate = 0x34;  // 8 bits
constexpr ULONG kMaxSetCount = 127;
constexpr UCHAR kRateMask = 0x7F;
// This bit lies above every index HalRateToHwIndex returns (at most 12), so it cannot collide with
// a rate.
constexpr USHORT kBasicBitmapAlways = 1u << 15;
// Bit 5 is the HalRateToHwIndex value of rate 18, which is 9 Mb/s.
constexpr USHORT kBasicBitmap9Mbps = 1u << 5;
constexpr UCHAR kResponseRateOtherModes = 48;
constexpr UCHAR kApManagementRateCck = 2;
constexpr UCHAR kApManagementRateOfdm = 18;
constexpr UCHAR kCckDefault = 2;
constexpr UCHAR kOfdmDefault = 12;
constexpr UCHAR kSettingOffered = 1;
constexpr UCHAR kSettingBasic = 2;

// The RateSetting value of a standard rate (bit 7 masked); 0 for any
// other value.
UCHAR SettingOf(const AdapterContext* Adapter, UCHAR Rate) {
  // The entries must stay in the order of kStandardRates, because the loop below pairs the two
  // arrays by index.
  const UCHAR settings[kStandardRateCount] = {
      Adapter->RateSetting1,  Adapter->RateSetting2,  Adapter->RateSetting5_5, Adapter->RateSetting11,
      Adapter->RateSetting6,  Adapter->RateSetting9,  Adapter->RateSetting12,  Adapter->RateSetting18,
      Adapter->RateSetting24, Adapter->RateSetting36, Adapter->RateSetting48,  Adapter->RateSetting54};
  for (ULONG i = 0; i < kStandardRateCount; ++i) {
    if (kStandardRates[i] == Rate) return settings[i];
  }
  return 0;
}

bool Usable(ULONG Count) { return Count <= kMaxSetCount; }
bool IsBasic(UCHAR Rate) { return (Rate & kRateBasicFlag) != 0; }

// The n-th (0-based) basic rate valid in the mode, scanning from the start.
UCHAR NthBasicFromStart(AdapterContext* Adapter, UCHAR Mode, const UCHAR* Rates, ULONG Count, ULONG N) {
  // N counts down over the qualifying entries, so a repeated rate counts each time: {0x82, 0x82}
  // gives 2 for N = 0 and again for N = 1. Too few matches give 0.
  if (Rates == nullptr || !Usable(Count)) return 0;
  for (ULONG i = 0; i < Count; ++i) {
    const UCHAR rate = Rates[i] & kRateMask;
    if (IsBasic(Rates[i]) && HalIsRateValidForMode(Adapter, Mode, rate)) {
      if (N == 0) return rate;
      --N;
    }
  }
  return 0;
}

// From the end, the first rate marked basic of the class; Empty for an
// empty set.
UCHAR LastBasicOfClass(const UCHAR* Rates, ULONG Count, BOOLEAN (*InClass)(UCHAR), UCHAR Empty) {
  // Three outcomes differ here: no set gives the caller's default, while an oversized set or one
  // without a match gives 0. HalApplyRateSet turns that 0 into the same default. Validity in a
  // wireless mode is not tested.
  if (Rates == nullptr || Count == 0) return Empty;
  if (!Usable(Count)) return 0;
  for (ULONG i = Count; i-- > 0;) {
    const UCHAR rate = Rates[i] & kRateMask;
    if (IsBasic(Rates[i]) && InClass(rate)) return rate;
  }
  return 0;
}

}  // namespace

BOOLEAN HalIsMandatoryOfdmRate(AdapterContext* Adapter, UCHAR Rate) {
  // This looks at the adapter's current mode, not at the Mode argument that HalSetBasicRateBitmap
  // receives, so the two should agree when a set is programmed.
  if (Adapter->CurrentWirelessMode != kWirelessModeG) return FALSE;
  return Rate == 48 || Rate == 36 || Rate == 24 || Rate == 18 || Rate == 12;
}

ULONG HalBuildSupportedRates(AdapterContext* Adapter, UCHAR Mode) {
  ULONG count = 0;
  // Clearing first leaves zeros behind the last entry when the new set is shorter than the old
  // one. The array has one place per standard rate, so the loop cannot overrun it.
  NdisZeroMemory(Adapter->SupportedRates, sizeof Adapter->SupportedRates);
  for (UCHAR rate : kStandardRates) {
    const UCHAR setting = SettingOf(Adapter, rate);
    if (setting == 0 || !HalIsRateValidForMode(Adapter, Mode, rate)) continue;
    // A setting of 2 adds bit 7: rate 22 (0x16) is stored as 0x96.
    Adapter->SupportedRates[count++] = setting == kSettingBasic ? static_cast<UCHAR>(rate | kRateBasicFlag) : rate;
  }
  Adapter->SupportedRateCount = static_cast<UCHAR>(count);
  return count;
}

ULONG HalFilterRateSetBySettings(AdapterContext* Adapter, UCHAR* Rates, ULONG Count, BOOLEAN BasicOnly) {
  if (Rates == nullptr || !Usable(Count)) return 0;
  ULONG kept = 0;
  for (ULONG i = 0; i < Count; ++i) {
    const UCHAR rate = Rates[i] & kRateMask;
    const UCHAR setting = HalIsStandardRate(rate) ? SettingOf(Adapter, rate) : 0;
    // The decision rests on the adapter's settings; the basic flag already in the entry plays no
    // part, and survives unchanged in a kept byte.
    const bool keep = BasicOnly ? setting == kSettingBasic : setting >= kSettingOffered;
    // kept never passes i, so compacting in place overwrites only entries already read. With
    // RateSetting2 at 0 and the others at 1, {0x82, 0x84, 11} becomes {0x82, 11, 0} and 2 is
    // returned.
    if (keep) Rates[kept++] = Rates[i];
  }
  for (ULONG i = kept; i < Count; ++i) Rates[i] = 0;
  return kept;
}

void HalFilterBssRatesForMode(AdapterContext* Adapter) {
  // The clamp keeps the loops inside BssRates even if the stored count exceeds its 16 places.
  ULONG count = Adapter->BssRateCount < kBssRateSetRoom ? Adapter->BssRateCount : kBssRateSetRoom;
  ULONG kept = 0;
  for (ULONG i = 0; i < count; ++i) {
    const UCHAR rate = Adapter->BssRates[i];
    // Bit 7 is masked for the test only; the byte is stored back with its basic flag.
    if (HalIsRateValidForMode(Adapter, Adapter->CurrentWirelessMode, rate & kRateMask)) {
      Adapter->BssRates[kept++] = rate;
    }
  }
  for (ULONG i = kept; i < count; ++i) Adapter->BssRates[i] = 0;
  Adapter->BssRateCount = static_cast<UCHAR>(kept);
}

void HalSplitRateSet(AdapterContext* Adapter, UCHAR Mode, const UCHAR* Rates, ULONG Count, UCHAR* Supported,
                     ULONG* SupportedCount, UCHAR* Extended, ULONG* ExtendedCount) {
  // Mode 0 returns before the counts are zeroed, so the caller's outputs keep their earlier
  // values.
  if (Mode == 0) return;
  *SupportedCount = 0;
  *ExtendedCount = 0;
  if (Rates == nullptr || !Usable(Count)) return;
  for (ULONG i = 0; i < Count; ++i) {
    const bool cck = HalIsRateValidForMode(Adapter, kWirelessModeB, Rates[i] & kRateMask);
    // Only mode G splits: {2, 4, 11, 22, 12, 108} gives 2, 4, 11, 22 as supported and 12, 108 as
    // extended. In other modes the whole set goes to Supported, which therefore needs room for
    // Count bytes.
    if (Mode != kWirelessModeG || cck) {
      Supported[(*SupportedCount)++] = Rates[i];
    } else {
      Extended[(*ExtendedCount)++] = Rates[i];
    }
  }
}

BOOLEAN HalBssHasOfdmRates(const BssDescriptor* Bss) {
  return HalRatesHaveOfdm(Bss->Rates, Bss->RatesHolder.Length) ||
         HalRatesHaveOfdm(Bss->ExtendedRates, Bss->ExtendedRatesHolder.Length);
}

BOOLEAN HalRatesHaveOfdm(const UCHAR* Rates, ULONG Count) {
  if (Rates == nullptr) return FALSE;
  for (ULONG i = 0; i < Count; ++i) {
    const UCHAR rate = Rates[i] & kRateMask;
    // Ranges are tested rather than the standard table, so non-standard values count too; 22 and
    // 44 do not.
    if (rate == 12 || rate == 18 || (rate >= 23 && rate <= 43) || rate >= 45) return TRUE;
  }
  return FALSE;
}

UCHAR HalGetHighestRate(AdapterContext* Adapter, UCHAR Mode, const UCHAR* Rates, ULONG Count) {
  if (Rates == nullptr || !Usable(Count)) return 0;
  UCHAR best = 0;
  for (ULONG i = 0; i < Count; ++i) {
    const UCHAR rate = Rates[i] & kRateMask;
    // The size comparison makes the order of the set irrelevant, and basic and non-basic rates
    // compete equally.
    if (rate > best && HalIsRateValidForMode(Adapter, Mode, rate)) best = rate;
  }
  return best;
}

UCHAR HalGetLowestRate(AdapterContext* Adapter, UCHAR Mode, const UCHAR* Rates, ULONG Count) {
  if (Rates == nullptr || !Usable(Count)) return 0;
  UCHAR best = 0;
  for (ULONG i = 0; i < Count; ++i) {
    const UCHAR rate = Rates[i] & kRateMask;
    // A best of 0 means nothing has been found yet, so the first valid rate is taken whatever its
    // size.
    if ((best == 0 || rate < best) && HalIsRateValidForMode(Adapter, Mode, rate)) best = rate;
  }
  // Validity in this mode starts at 12, so best is below 12 here only when no rate qualified.
  if (Mode == kWirelessMode5GHz && best < 12) return 0;
  return best;
}

UCHAR HalGetLastBasicRate(AdapterContext* Adapter, UCHAR Mode, const UCHAR* Rates, ULONG Count) {
  if (Rates == nullptr || !Usable(Count)) return 0;
  // Last means last in array order, not highest: {0x96, 0x82} in mode B gives 2.
  for (ULONG i = Count; i-- > 0;) {
    const UCHAR rate = Rates[i] & kRateMask;
    if (IsBasic(Rates[i]) && HalIsRateValidForMode(Adapter, Mode, rate)) return rate;
  }
  return 0;
}

UCHAR HalGetFirstBasicRate(AdapterContext* Adapter, UCHAR Mode, const UCHAR* Rates, ULONG Count) {
  return NthBasicFromStart(Adapter, Mode, Rates, Count, 0);
}

UCHAR HalGetSecondBasicRate(AdapterContext* Adapter, UCHAR Mode, const UCHAR* Rates, ULONG Count) {
  return NthBasicFromStart(Adapter, Mode, Rates, Count, 1);
}

// No mode is passed, so a CCK rate is found even in a set used with another mode; the OFDM
// counterpart works the same way.
UCHAR HalGetLastCckBasicRate(const UCHAR* Rates, ULONG Count) {
  return LastBasicOfClass(Rates, Count, HalIsCckRate, kCckDefault);
}

UCHAR HalGetLastOfdmBasicRate(const UCHAR* Rates, ULONG Count) {
  return LastBasicOfClass(Rates, Count, HalIsOfdmRate, kOfdmDefault);
}

void HalSetBasicRateBitmap(AdapterContext* Adapter, UCHAR Mode, const UCHAR* Rates, ULONG Count) {
  USHORT bitmap = 0;
  // An absent or oversized set adds no rate bits, but the register is still written with the fixed
  // bits below.
  if (Rates != nullptr && Usable(Count)) {
    for (ULONG i = Count; i-- > 0;) {
      const UCHAR rate = Rates[i] & kRateMask;
      // In mode G the mandatory OFDM rates enter the bitmap even without the basic flag.
      if ((IsBasic(Rates[i]) || HalIsMandatoryOfdmRate(Adapter, rate)) && HalIsRateValidForMode(Adapter, Mode, rate)) {
        // Each rate sets the bit of its hardware index. In mode B, {0x82, 0x84, 11, 22} sets bits
        // 0 and 1, and with bit 15 the register gets 0x8003.
        bitmap = static_cast<USHORT>(bitmap | 1u << HalRateToHwIndex(rate));
      }
    }
  }
  bitmap |= kBasicBitmapAlways;
  if (Adapter->CurrentWirelessMode != kWirelessModeB) bitmap |= kBasicBitmap9Mbps;
  HalWrite16(Adapter, RegBasicRates, bitmap);
  Adapter->BasicRateBitmap = bitmap;
}

void HalSetResponseRate(AdapterContext* Adapter, const UCHAR*, ULONG, UCHAR BasicRate, UCHAR ManagementRate) {
  // BasicRate matters only while the current mode is B; otherwise the high nibble is fixed at the
  // index of rate 48, which is 8.
  const UCHAR high = Adapter->CurrentWirelessMode == kWirelessModeB ? HalRateToHwIndex(BasicRate)
                                                                     : HalRateToHwIndex(kResponseRateOtherModes);
  // In mode B, basic rate 22 (index 3) and management rate 2 (index 0) give 0x30; in mode G,
  // management rate 4 (index 1) gives 0x81.
  const UCHAR value = static_cast<UCHAR>((high & 0x0F) << 4 | (HalRateToHwIndex(ManagementRate) & 0x0F));
  HalWrite8(Adapter, RegResponseRate, value);
  Adapter->ResponseRateMirror = value;
}

void HalApplyRateSet(AdapterContext* Adapter, UCHAR Mode, const UCHAR* Rates, ULONG Count) {
  // The fallback follows WirelessMode, not the Mode argument: 12 for 5 GHz, otherwise 2. It
  // replaces each 0 the selectors return, so the four rate words below are never 0.
  const USHORT fallback = HalGetDefaultRate(Adapter);
  const auto orDefault = [fallback](UCHAR rate) { return rate != 0 ? USHORT(rate) : fallback; };
  Adapter->LowestRate = orDefault(HalGetLowestRate(Adapter, Mode, Rates, Count));
  Adapter->BasicRate = orDefault(HalGetLastBasicRate(Adapter, Mode, Rates, Count));
  Adapter->ManagementRate = orDefault(HalGetFirstBasicRate(Adapter, Mode, Rates, Count));
  Adapter->SecondBasicRate = orDefault(HalGetSecondBasicRate(Adapter, Mode, Rates, Count));
  // An access point overrides the management rate taken from the set. This has to come before
  // HalSetResponseRate below, which programs the final value.
  if (Adapter->ActingAsAp) {
    if (Mode == kWirelessModeB || Mode == kWirelessModeG) Adapter->ManagementRate = kApManagementRateCck;
    if (Mode == kWirelessMode5GHz) Adapter->ManagementRate = kApManagementRateOfdm;
  }
  const UCHAR cck = HalGetLastCckBasicRate(Rates, Count);
  const UCHAR ofdm = HalGetLastOfdmBasicRate(Rates, Count);
  Adapter->LastCckBasicRate = cck != 0 ? cck : kCckDefault;
  Adapter->LastOfdmBasicRate = ofdm != 0 ? ofdm : kOfdmDefault;
  if (Adapter->bRateAdaptive) {
    MacResetRateAdaptation(Adapter);
    MacInitRateAdaptation(Adapter);
  }
  // The hardware indexes are computed after this call, so that DataRateHwIndex matches whatever
  // DataRate holds once the initial rate has been selected.
  MacSelectInitialRate(Adapter);
  Adapter->BasicRateHwIndex = HalRateToHwIndex(static_cast<UCHAR>(Adapter->BasicRate));
  Adapter->DataRateHwIndex = HalRateToHwIndex(static_cast<UCHAR>(Adapter->DataRate));
  HalSetBasicRateBitmap(Adapter, Mode, Rates, Count);
  HalSetResponseRate(Adapter, Rates, Count, static_cast<UCHAR>(Adapter->BasicRate),
                     static_cast<UCHAR>(Adapter->ManagementRate));
}
