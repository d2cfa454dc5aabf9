// Dynamic initial gain (DIG) and the carrier-sense thresholds (CCK level
// and the dynamic OFDM threshold, DCST).
//
// DIG runs once per hang check: the OFDM false alarms (high half of the
// false-alarm counter) move the gain index, the CCK false alarms (low half)
// and the CCK signal measure move the CCK threshold level. Every change
// sets the skip flag, so the next run only clears the counters the change
// has disturbed.
#include "driver/hal/signal/gain_control.h"

#include <array>

#include "driver/hal/bb_access.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/rf/rf_init_common.h"
#include "driver/miniport/core/adapter.h"

namespace {

constexpr UINT kGainRowRegisters = 4;
using GainRow = std::array<UCHAR, kGainRowRegisters>;

// Describes one chip type's rows. First and Last are both valid indexes, and Registers[i] receives
// column i of the chosen row.
struct GainTable {
  UCHAR First;  // first index with a row
  UCHAR Last;
  GainRow Registers;
  const GainRow* Rows;  // Rows[index - First]
};

constexpr GainRow kZpxRows[] = {
    {0x23, 0x88, 0x7C, 0xA5}, {0x23, 0x88, 0x7C, 0xB5}, {0x23, 0x88, 0x7C, 0xC5},
    {0x33, 0x80, 0x79, 0xC5}, {0x43, 0x78, 0x76, 0xC5}, {0x53, 0x60, 0x73, 0xC5},
    {0x63, 0x58, 0x70, 0xC5}, {0x73, 0x58, 0x6D, 0xC5}, {0x73, 0x58, 0x6D, 0xD5},
    {0x73, 0x58, 0x6D, 0xE5}, {0x73, 0x58, 0x6D, 0xF5}};
constexpr GainRow kZpxV2Rows[] = {
    {0x23, 0x17, 0x15, 0xA5}, {0x23, 0x17, 0x15, 0xB5}, {0x23, 0x17, 0x15, 0xC5},
    {0x33, 0x17, 0x11, 0xC5}, {0x43, 0x17, 0x0E, 0xC5}, {0x53, 0x17, 0x0B, 0xC5},
    {0x63, 0x17, 0x08, 0xC5}};
constexpr GainRow kDualBand5GHzRows[] = {
    {0x43, 0x17, 0x7B, 0xB5}, {0x43, 0x17, 0x7B, 0xC5}, {0x53, 0x17, 0x79, 0xC5},
    {0x63, 0x17, 0x76, 0xC5}};
constexpr GainRow kDualBandRows[] = {
    {0x43, 0x17, 0x7A, 0xB5}, {0x43, 0x17, 0x7A, 0xC5}, {0x53, 0x17, 0x78, 0xC5},
    {0x63, 0x17, 0x76, 0xC5}};
constexpr GainRow kMaxim2825Rows[] = {
    {0x00, 0x00, 0x00, 0x00}, {0x13, 0x27, 0x59, 0x37}, {0x23, 0x23, 0x56, 0x37},
    {0x33, 0x1F, 0x54, 0x37}, {0x43, 0x1B, 0x52, 0x37}, {0x53, 0x17, 0x50, 0x37},
    {0x63, 0x13, 0x4E, 0x37}, {0x73, 0x0F, 0x4C, 0x37}};

constexpr GainRow kZpxRegisters = {0x0D, 0x23, 0x1B, 0x1D};
constexpr GainRow kV2Registers = {0x0D, 0x21, 0x1B, 0x1D};
constexpr GainRow kMaxim2825Registers = {0x0D, 0x19, 0x1B, 0x21};

// These maxima serve as the last table index and as DIG's upper limit. Each must equal the number
// of rows in its table, since indexes start at 1; a larger value would read past the array.
constexpr UCHAR kZpxMaxIndex = 11;
constexpr UCHAR kZpxV2MaxIndex = 7;
constexpr UCHAR kDualBandMaxIndex = 4;
constexpr UCHAR kDualBandMinIndex = 1;
constexpr UCHAR kSingleBandMinIndex = 4;  // DIG lowers the index no further

// Returns false for a chip type without gain rows. The dual-band rows are picked by the wireless
// mode at the time of the call, so after a band change the new band's values reach the chip only
// with the next HalSetInitialGain.
bool TableOf(AdapterContext* Adapter, GainTable* table) {
  switch (Adapter->RfChipType) {
    case RfZpx6B01: *table = {1, kZpxMaxIndex, kZpxRegisters, kZpxRows}; return true;
    case RfZpx6B01v2: *table = {1, kZpxV2MaxIndex, kV2Registers, kZpxV2Rows}; return true;
    case RfZpx6B02:
      *table = {1, kDualBandMaxIndex, kV2Registers,
                Adapter->CurrentWirelessMode == kWirelessMode5GHz ? kDualBand5GHzRows
                                                                  : kDualBandRows};
      return true;
    // The MAX2825's rows are 0-7: an index beyond them writes nothing.
    case RfMaxim2825: *table = {0, 7, kMaxim2825Registers, kMaxim2825Rows}; return true;
    default: return false;
  }
}

// Prefix of the single-band chips' gain rows.
void WriteGainPrefix(AdapterContext* Adapter, UCHAR ofdm11) {
  HalWrite32(Adapter, RegAnalogParam1, 0xA0000B59);
  HalWriteOfdm(Adapter, 0x21, Adapter->ChipRevision == kChipRevision01000200 ? 0x27 : 0x37);
  HalWriteOfdm(Adapter, 0x25, 0x20);
  HalWriteOfdm(Adapter, 0x11, ofdm11);
  // The fast setting needs FastFalseAlarm and is withheld from revision 01000100 chips that have
  // b2ndCut set.
  const bool fast = !(Adapter->ChipRevision == kChipRevision01000100 && Adapter->b2ndCut) &&
                    Adapter->FastFalseAlarm;
  HalWriteOfdm(Adapter, 0x27, fast ? 0x88 : 0x08);
  HalWriteOfdm(Adapter, 0x14, 0x00);
  HalWriteOfdm(Adapter, 0x16, 0x00);
  HalWriteOfdm(Adapter, 0x15, 0x40);
  HalWriteOfdm(Adapter, 0x17, 0x40);
}

constexpr UCHAR kCckLevelRegister = 0x41;
// Indexed by level. Entry 2 is the default, which HalSetCckCsThreshold replaces with kCckLevel2V2
// on RfZpx6B01v2.
constexpr std::array<UCHAR, 5> kCckLevels = {0xFF, 0x8D, 0x9D, 0xAD, 0xBD};
constexpr UCHAR kCckLevel2V2 = 0x8A;
constexpr UCHAR kCckLevelDefault = 2;
constexpr UCHAR kCckLevelMax = 4;
constexpr LONG kWeakAveragedSignal = 30;

constexpr ULONG kFalseAlarmRaiseAtOnce = 1792;
constexpr USHORT kUpHits = 2;
constexpr USHORT kDownHits = 10;
constexpr LONG kCckSignalQuiet = -15;
constexpr UCHAR kLowSignalGainIndex = 3;
constexpr UCHAR kLowSignalCckLevel = 1;
constexpr LONG kLowSignal = 15;
constexpr LONG kDualBandLowSignal = 10;
constexpr LONG kDualBandSignalBack = 15;

// Hits collected under the old gain or threshold say nothing about the new one, so a change starts
// all four counts afresh.
void ClearCounts(AdapterContext* Adapter) {
  Adapter->DigUpCount = 0;
  Adapter->DigDownCount = 0;
  Adapter->DigCckUpCount = 0;
  Adapter->DigCckDownCount = 0;
}

bool Connected(AdapterContext* Adapter) { return Adapter->LinkUp || Adapter->IbssLinkUp; }

// The dual-band chip's analog switch for weak signals.
void DualBandAnalog(AdapterContext* Adapter, ULONG param1) {
  HalConfigWritesOn(Adapter);
  HalWrite8(Adapter, RegConfig59, 0xCD);
  HalWrite32(Adapter, RegAnalogParam1, param1);
  HalWrite8(Adapter, RegConfig59, 0x44);
  HalConfigWritesOn(Adapter);
}

// One DIG run. A pending skip only discards the counters; a weak signal forces fixed settings and
// returns; otherwise the OFDM count steers the gain index and then the CCK count steers the
// threshold level. Both parts can act in the same run, and the CCK part sees the gain index the
// OFDM part has just set.
void Dig(AdapterContext* Adapter, bool dualBand) {
  if (Adapter->DigSkip) {
    Adapter->DigSkip = 0;
    // Both values are dropped on purpose: the reads get rid of counts gathered while the settings
    // were changing.
    HalRead32(Adapter, RegFalseAlarmCounter);
    HalReadBbRegister(Adapter, OfdmWrite(0x31, 0));
    return;
  }
  const LONG signal = Adapter->SignalStrength;
  if (dualBand) {
    // A linked station with a very weak signal gets fixed settings, whatever the false alarms say.
    // The strength of -1 that an antenna switch leaves until the next frame also counts as weak.
    if (signal < kDualBandLowSignal && Connected(Adapter)) {
      if (Adapter->InitialGainIndex != 0 && Adapter->InitialGainIndex != kDualBandMinIndex) {
        HalSetInitialGain(Adapter, kDualBandMinIndex);
      }
      if (Adapter->CckCsLevel != kLowSignalCckLevel) {
        HalSetCckCsThreshold(Adapter, kLowSignalCckLevel);
      }
      if (!Adapter->DigLowSignal) {
        DualBandAnalog(Adapter, 0xA0000B58);
        Adapter->DigLowSignal = 1;
      }
      ClearCounts(Adapter);
      // Set on every pass through here, so while the signal stays weak, runs alternate between
      // this branch and the skip above.
      Adapter->DigSkip = 1;
      return;
    }
    // The gap between the two limits prevents flapping: the analog setting goes weak below 10 and
    // returns only above 15, so a strength of 12 leaves it as it is.
    if (signal > kDualBandSignalBack && Adapter->DigLowSignal) {
      DualBandAnalog(Adapter, 0xA0000B59);
      Adapter->DigLowSignal = 0;
    }
  } else if (signal < kLowSignal && Connected(Adapter)) {
    // Index 3 lies below kSingleBandMinIndex, so the ordinary lowering further down cannot reach
    // it. After the signal recovers, the false alarms have to move it up again.
    if (Adapter->InitialGainIndex != kLowSignalGainIndex) {
      HalSetInitialGain(Adapter, kLowSignalGainIndex);
    }
    if (Adapter->CckCsLevel != kLowSignalCckLevel) {
      HalSetCckCsThreshold(Adapter, kLowSignalCckLevel);
      HalApplyCckThresholdLevel(Adapter);
    }
    ClearCounts(Adapter);
    Adapter->DigSkip = 1;
    return;
  }

  const ULONG counter = HalRead32(Adapter, RegFalseAlarmCounter);
  const ULONG ofdm = counter >> 16;
  const ULONG cck = counter & 0xFFFF;
  // The register byte is signed: 0xF0 reads as -16 and counts as quiet, while 0xF2 reads as -14
  // and does not.
  const auto cckSignal = static_cast<signed char>(HalReadBbRegister(Adapter, OfdmWrite(0x31, 0)));
  const UCHAR maxIndex = dualBand ? kDualBandMaxIndex
                         : Adapter->RfChipType == RfZpx6B01 ? kZpxMaxIndex
                                                            : kZpxV2MaxIndex;
  const UCHAR minIndex = dualBand ? kDualBandMinIndex : kSingleBandMinIndex;

  // Three zones: above FalseAlarmHigh adds an up hit, between the limits takes one back, and at or
  // below FalseAlarmLow also adds a down hit. A run in the upper two zones voids the down hits
  // collected so far.
  if (ofdm > Adapter->FalseAlarmLow) {
    Adapter->DigDownCount = 0;
    if (ofdm > Adapter->FalseAlarmHigh) ++Adapter->DigUpCount;
    const bool atOnce = !dualBand && ofdm > kFalseAlarmRaiseAtOnce;
    // Normally two hits are needed. On the single-band chips a count above 1792 raises the gain in
    // the first run, provided it also exceeds FalseAlarmHigh.
    if (ofdm > Adapter->FalseAlarmHigh && (atOnce || Adapter->DigUpCount >= kUpHits)) {
      if (Adapter->InitialGainIndex < maxIndex) {
        // Gain 3 with CCK level 1 is the weak-signal pair, and both halves leave it together: the
        // level goes to 2 as the gain goes to 4. The CCK part below does the same from its side.
        if (Adapter->CckCsLevel == 1 && Adapter->InitialGainIndex == 3) {
          HalSetCckCsThreshold(Adapter, 2);
          HalApplyCckThresholdLevel(Adapter);
        }
        HalSetInitialGain(Adapter, static_cast<UCHAR>(Adapter->InitialGainIndex + 1));
        Adapter->DigCckUpCount = 0;
        Adapter->DigCckDownCount = 0;
        Adapter->DigSkip = 1;
      }
      Adapter->DigUpCount = 0;
      Adapter->DigDownCount = 0;
    } else if (ofdm <= Adapter->FalseAlarmHigh && Adapter->DigUpCount > 0) {
      // High, middling, high therefore leaves one hit and no raise; a further high run is needed.
      --Adapter->DigUpCount;
    }
  } else {
    if (Adapter->DigUpCount > 0) --Adapter->DigUpCount;
    ++Adapter->DigDownCount;
    // Lowering takes ten hits against two for raising, so the gain reacts fast to noise and creeps
    // back slowly.
    if (Adapter->DigDownCount >= kDownHits && Adapter->InitialGainIndex > minIndex) {
      HalSetInitialGain(Adapter, static_cast<UCHAR>(Adapter->InitialGainIndex - 1));
      Adapter->DigCckUpCount = 0;
      Adapter->DigCckDownCount = 0;
      Adapter->DigSkip = 1;
      Adapter->DigUpCount = 0;
      Adapter->DigDownCount = 0;
    }
  }

  // Any CCK false alarm at all is an up hit; unlike OFDM there is no lower limit.
  if (cck != 0) {
    ++Adapter->DigCckUpCount;
    Adapter->DigCckDownCount = 0;
    if (Adapter->DigCckUpCount >= kUpHits && Adapter->CckCsLevel < kCckLevelMax) {
      if (Adapter->CckCsLevel == 1 && Adapter->InitialGainIndex == 3) {
        HalSetInitialGain(Adapter, dualBand ? 3 : 4);
      }
      // With an averaged signal below 30, the apply call below puts a level above 2 back to 2, so
      // a raise from 2 to 3 does not last on a weak link.
      HalSetCckCsThreshold(Adapter, static_cast<UCHAR>(Adapter->CckCsLevel + 1));
      HalApplyCckThresholdLevel(Adapter);
      ClearCounts(Adapter);
      Adapter->DigSkip = 1;
    }
  } else if (cckSignal > kCckSignalQuiet) {
    // No false alarms, but the CCK measure is not quiet either: one down hit is taken back instead
    // of lowering the threshold further.
    if (Adapter->DigCckDownCount > 0) --Adapter->DigCckDownCount;
  } else {
    if (Adapter->DigCckUpCount > 0) --Adapter->DigCckUpCount;
    ++Adapter->DigCckDownCount;
    // Stops at the default level 2. Level 1 is set by the weak-signal branches only.
    if (Adapter->DigCckDownCount >= kDownHits && Adapter->CckCsLevel > kCckLevelDefault) {
      HalSetCckCsThreshold(Adapter, static_cast<UCHAR>(Adapter->CckCsLevel - 1));
      HalApplyCckThresholdLevel(Adapter);
      ClearCounts(Adapter);
      Adapter->DigSkip = 1;
    }
  }
  // DebugDIG mirrored the state into the multicast hash registers, which
  // would lose multicast frames while it is on; the state is kept in the
  // adapter record (InitialGainIndex) instead.
}

// Both ends are reachable values: with 157 and 154 the threshold moves through 154, 155, 156 and
// 157.
struct CsBounds {
  ULONG Upper;
  ULONG Lower;
};

bool BoundsOf(UCHAR rfType, CsBounds* bounds) {
  switch (rfType) {
    case RfRfmd: *bounds = {156, 154}; return true;
    case RfPhilips: *bounds = {157, 155}; return true;
    case RfMaxim: *bounds = {157, 154}; return true;
    case RfGct: *bounds = {158, 155}; return true;
    case RfRfmd2: *bounds = {157, 155}; return true;
    case RfMaxim2825:
    case RfZpx6B01:
    case RfZpx6B01v2: *bounds = {157, 154}; return true;
    // Type 10 does not take part; types 1 and 7 have no bounds.
    default: return false;
  }
}

constexpr ULONG kCarrierSenseEvent = 28;
constexpr ULONG kCarrierSenseCategory = 5;
constexpr UCHAR kOfdmCarrierSense = 0x13;

void MoveCsThreshold(AdapterContext* Adapter, ULONG to) {
  // Logged before the store, so that the event carries the old and the new threshold.
  MpLogEvent(Adapter, kCarrierSenseCategory, kCarrierSenseEvent, Adapter->DcstThreshold, to);
  Adapter->DcstThreshold = to;
  HalWriteBbRegisterVerified(Adapter, kOfdmCarrierSense, to & 0xFF);
}

void RestartCcaCounter(AdapterContext* Adapter) {
  // Bit 15 is not part of the count; the reader masks it off. The zero has to be written before
  // the value with bit 15 set.
  HalWrite16(Adapter, RegCcaCounter, 0);
  HalWrite16(Adapter, RegCcaCounter, 0x8000);
}

}  // namespace

void HalSetInitialGain(AdapterContext* Adapter, UCHAR Index) {
  // Stored even if no row is written, and DIG computes its next step from this value. On
  // RfZpx6B01, index 4 picks Rows[3] and writes 0x33, 0x80, 0x79 and 0xC5 to registers 0x0D, 0x23,
  // 0x1B and 0x1D.
  Adapter->InitialGainIndex = Index;
  GainTable table{};
  if (!TableOf(Adapter, &table) || Index < table.First || Index > table.Last) return;
  if (Adapter->RfChipType == RfZpx6B01) WriteGainPrefix(Adapter, 0x03);
  if (Adapter->RfChipType == RfZpx6B01v2) WriteGainPrefix(Adapter, 0x06);
  const GainRow& row = table.Rows[Index - table.First];
  for (UINT i = 0; i < kGainRowRegisters; ++i) HalWriteOfdm(Adapter, table.Registers[i], row[i]);
}

void HalSetCckCsThreshold(AdapterContext* Adapter, UCHAR Level) {
  Adapter->CckCsLevel = Level;
  // The default byte serves level 2 and also a level past the table, which keeps the lookup in
  // bounds.
  UCHAR value = Adapter->RfChipType == RfZpx6B01v2 ? kCckLevel2V2 : kCckLevels[kCckLevelDefault];
  if (Level < kCckLevels.size() && Level != kCckLevelDefault) value = kCckLevels[Level];
  HalWriteCck(Adapter, kCckLevelRegister, value);
}

void HalApplyCckThresholdLevel(AdapterContext* Adapter) {
  // CCK rates exist only in the 2.4 GHz band, so there is no threshold to apply in 5 GHz mode.
  if (Adapter->CurrentWirelessMode == kWirelessMode5GHz) return;
  if (Adapter->AveragedSignalStrength < kWeakAveragedSignal && Adapter->CckCsLevel > 2) {
    // The stored level itself is lowered, so it does not spring back when the signal recovers; DIG
    // has to raise it again.
    Adapter->CckCsLevel = 2;
  }
  HalSetCckCsThreshold(Adapter, Adapter->CckCsLevel);
}

void HalDynamicInitialGain(AdapterContext* Adapter) {
  if (!Adapter->DIG || Adapter->SurveyRunning || !Connected(Adapter)) return;
  switch (Adapter->RfChipType) {
    case RfZpx6B01:
    case RfZpx6B01v2: Dig(Adapter, false); break;
    case RfZpx6B02: Dig(Adapter, true); break;
    default: break;
  }
}

// The hang check's runs add up CCA counts until the countdown ends; the sum is then compared with
// the two limits. With DCST_EvaluatePeriod at 5, every fifth run evaluates.
void HalDynamicCsThreshold(AdapterContext* Adapter) {
  if (Adapter->DcstRestart) {
    RestartCcaCounter(Adapter);
    // The flag stays set during a survey, so each run only restarts the counter. The first run
    // after the survey does so once more, and counting begins with the following one.
    if (!Adapter->SurveyRunning) Adapter->DcstRestart = 0;
    return;
  }
  if (Adapter->DcstCountdown > 0) --Adapter->DcstCountdown;
  Adapter->DcstSum += HalRead16(Adapter, RegCcaCounter) & 0x7FFF;
  if (Adapter->DcstCountdown > 0) return;
  Adapter->DcstCountdown = Adapter->DCST_EvaluatePeriod;
  Adapter->DcstLastSum = Adapter->DcstSum;
  Adapter->DcstSum = 0;
  // A sum between the two limits changes neither hit count, so upgrade hits separated by middling
  // periods still add up; only a hit on the opposite side clears them.
  if (Adapter->DcstLastSum > Adapter->DCST_UpgradeThreshold) {
    ++Adapter->DcstUpgradeHits;
    Adapter->DcstFallbackHits = 0;
    if (Adapter->DcstUpgradeHits >= Adapter->DCST_UpgradeEvaluateTimes) {
      Adapter->DcstUpgradeHits = 0;
      HalRaiseCsThreshold(Adapter);
    }
  } else if (Adapter->DcstLastSum < Adapter->DCST_FallbackThreshold) {
    ++Adapter->DcstFallbackHits;
    Adapter->DcstUpgradeHits = 0;
    if (Adapter->DcstFallbackHits >= Adapter->DCST_FallbackEvaluateTimes) {
      Adapter->DcstFallbackHits = 0;
      HalLowerCsThreshold(Adapter);
    }
  }
  RestartCcaCounter(Adapter);
}

// Does nothing for an RF type without bounds or at the upper bound; otherwise it moves by one.
void HalRaiseCsThreshold(AdapterContext* Adapter) {
  CsBounds bounds{};
  if (!BoundsOf(Adapter->RfChipType, &bounds) || Adapter->DcstThreshold >= bounds.Upper) return;
  MoveCsThreshold(Adapter, Adapter->DcstThreshold + 1);
}

void HalLowerCsThreshold(AdapterContext* Adapter) {
  CsBounds bounds{};
  if (!BoundsOf(Adapter->RfChipType, &bounds) || Adapter->DcstThreshold <= bounds.Lower) return;
  MoveCsThreshold(Adapter, Adapter->DcstThreshold - 1);
}
