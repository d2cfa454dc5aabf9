// TX power per RF chip type. A higher index means more power on the
// single-band chips (the gain step table); on the dual-band chip the
// reduction adds to the index and the rate offsets subtract from it.
#include "driver/hal/tx/tx_power.h"

#include <array>

#include "driver/hal/bb_access.h"
#include "driver/hal/hal_delay.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/rf/rf_access.h"
#include "driver/hal/rf/rf_init_common.h"
#include "driver/hal/tx/tx_power_tracking.h"

namespace {

// Coarse gain, one entry for six consecutive indices (index / 6). The filter tables supply the
// fine part with index % 6, so 6 x 6 entries cover indices 0 to 35.
constexpr std::array<UCHAR, 6> kGainSteps = {2, 6, 14, 30, 62, 126};
constexpr std::array<UCHAR, 6> kOfdmFilter = {0x80, 0x90, 0xA2, 0xB5, 0xCB, 0xE4};
// The last index the two six-entry tables can serve: 35 / 6 = 5 and 35 % 6 = 5. At 36 the gain
// table would be read past its end.
constexpr UCHAR kSingleBandMaxIndex = 35;
// Lower limit of both dual-band gain registers; an index of 0 coming from ApplyOffsets is written
// as 3.
constexpr UCHAR kDualBandMinIndex = 3;
constexpr UCHAR kDualBandCckMaxIndex = 47;
constexpr UCHAR kDualBandOfdmMaxIndex = 31;
constexpr UCHAR kStrongSignalReduction = 10;
constexpr UCHAR kSignalClassMedium = 1;
constexpr UCHAR kSignalClassStrong = 2;
// Added, not subtracted, because on this chip a larger index lowers the power.
constexpr UCHAR kDualBandMediumRaise = 5;
constexpr UCHAR kDualBandStrongRaise = 10;
constexpr UCHAR kMaxGainRegister = 0xFF;
constexpr UCHAR kCckFilterFirst = 0x44;
constexpr UINT kCckFilterTaps = 8;
constexpr ULONG kApplyWaitUs = 1000;

using CckFilter = std::array<UCHAR, kCckFilterTaps>;
constexpr std::array<CckFilter, 6> kZpxCckFilter = {{
    {0x18, 0x17, 0x15, 0x11, 0x0C, 0x08, 0x04, 0x02},
    {0x1B, 0x1A, 0x17, 0x13, 0x0E, 0x09, 0x04, 0x02},
    {0x1F, 0x1E, 0x1A, 0x15, 0x10, 0x0A, 0x05, 0x02},
    {0x22, 0x21, 0x1D, 0x18, 0x11, 0x0B, 0x06, 0x02},
    {0x26, 0x25, 0x21, 0x1B, 0x14, 0x0D, 0x06, 0x03},
    {0x2B, 0x2A, 0x25, 0x1E, 0x16, 0x0E, 0x07, 0x03},
}};
// The first three taps match the table above row by row; the fourth is smaller and the last four
// are zero.
constexpr std::array<CckFilter, 6> kZpxCckFilterChannel14 = {{
    {0x18, 0x17, 0x15, 0x0C, 0, 0, 0, 0},
    {0x1B, 0x1A, 0x17, 0x0E, 0, 0, 0, 0},
    {0x1F, 0x1E, 0x1A, 0x0F, 0, 0, 0, 0},
    {0x22, 0x21, 0x1D, 0x11, 0, 0, 0, 0},
    {0x26, 0x25, 0x21, 0x13, 0, 0, 0, 0},
    {0x2B, 0x2A, 0x25, 0x15, 0, 0, 0, 0},
}};
// One filter for all indices: on the v2 chip the gain register takes the index itself, so no fine
// step is left to the filter.
constexpr CckFilter kZpxV2CckFilter = {0x36, 0x35, 0x2E, 0x25, 0x1C, 0x12, 0x09, 0x04};
constexpr CckFilter kZpxV2CckFilterChannel14 = {0x36, 0x35, 0x2E, 0x1B, 0, 0, 0, 0};

// MAX2825 CCK filter, loaded once by raw access words with the strobe set.
constexpr BbWrite kMaxim2825CckLoad[] = {{0x10, 0xDB}, {0x44, 0x22}, {0x45, 0x21},
                                         {0x46, 0x1D}, {0x47, 0x18}, {0x48, 0x11},
                                         {0x49, 0x0B}, {0x4A, 0x06}, {0x4B, 0x02}};

// Rate offsets: {threshold rate, offset}, falling rates, ended by 0.
struct RateOffset {
  // In 500 kb/s units (108 is 54 Mb/s). An entry serves its own rate and those above it up to the
  // entry before; 0 ends the table.
  UCHAR Rate;
  UCHAR Offset;
};
constexpr RateOffset kMaxim2825Ofdm5GHz[] = {{108, 0}, {96, 24}, {72, 32}, {48, 39}, {36, 39},
                                             {24, 39}, {18, 39}, {12, 39}, {0, 0}};
constexpr RateOffset kMaxim2825Cck[] = {{22, 4}, {11, 4}, {4, 4}, {2, 4}, {0, 0}};
// Example: rate 66 is below 108, 96 and 72, so it stops at 48 and gets offset 17.
constexpr RateOffset kMaxim2825Ofdm24GHz[] = {{108, 0}, {96, 10}, {72, 13}, {48, 17}, {36, 22},
                                              {24, 22}, {18, 22}, {12, 22}, {0, 0}};
constexpr RateOffset kZpxCck[] = {{22, 0}, {11, 0}, {4, 0}, {2, 0}, {0, 0}};
constexpr RateOffset kZpxOfdm[] = {{108, 0}, {96, 2}, {72, 3}, {48, 5}, {36, 6},
                                   {24, 6},  {18, 6}, {12, 6}, {0, 0}};
constexpr RateOffset kDualBandOfdm[] = {{108, 0}, {96, 0}, {72, 2}, {48, 2}, {36, 4},
                                        {24, 4},  {18, 4}, {12, 4}, {0, 0}};

struct RateTables {
  const RateOffset* Ofdm5GHz;
  const RateOffset* Cck;
  const RateOffset* Ofdm24GHz;
};

// Takes the first entry not above the rate, which is right only while the table falls. With no
// table or no match it returns false and leaves *offset as it was. A rate of 11 matches nothing in
// an OFDM table, whose lowest entry is 12, while a rate of 108 matches the first CCK entry.
bool LookUp(const RateOffset* table, UCHAR rate, UCHAR* offset) {
  if (table == nullptr) return false;
  for (; table->Rate != 0; ++table) {
    if (table->Rate <= rate) {
      *offset = table->Offset;
      return true;
    }
  }
  return false;
}

// Chips without rate offsets get null tables, which LookUp answers with false.
RateTables TablesOf(UCHAR rfType) {
  switch (rfType) {
    case RfMaxim2825: return {kMaxim2825Ofdm5GHz, kMaxim2825Cck, kMaxim2825Ofdm24GHz};
    case RfZpx6B01:
    case RfZpx6B01v2: return {kZpxOfdm, kZpxCck, kZpxOfdm};
    case RfZpx6B02: return {kDualBandOfdm, kZpxCck, kDualBandOfdm};
    default: return {nullptr, nullptr, nullptr};
  }
}

// The gain step of the index; halved except on the 2C chip.
UCHAR GainStep(AdapterContext* Adapter, UCHAR index) {
  // The caller must have limited the index to 35 first. Index 20 gives 20 / 6 = 3, step 30, or 15
  // when halved.
  const UCHAR step = kGainSteps[index / kGainSteps.size()];
  return HalIs2C(Adapter) ? step : static_cast<UCHAR>(step >> 1);
}

// Tap i goes to CCK register 0x44 + i, so the eight taps fill 0x44 to 0x4B.
void WriteCckFilter(AdapterContext* Adapter, const CckFilter& filter) {
  for (UINT i = 0; i < kCckFilterTaps; ++i) {
    HalWriteCck(Adapter, static_cast<UCHAR>(kCckFilterFirst + i), filter[i]);
  }
}

// Works on int so that a sum of two bytes, or a byte plus a raise, is compared before it can wrap.
UCHAR Clamp(int value, int low, int high) {
  return static_cast<UCHAR>(value < low ? low : value > high ? high : value);
}

// The power bytes of a channel; 0 beyond the tables.
UCHAR CckByte(AdapterContext* Adapter, UCHAR channel) {
  // The CCK table starts with channel 1 at entry 0, so channel 0 has to be refused before the
  // subtraction. The OFDM table below is indexed by the channel number itself.
  return channel >= 1 && channel <= kCckPowerChannels ? Adapter->CckTxPower[channel - 1] : 0;
}
UCHAR OfdmByte(AdapterContext* Adapter, UCHAR channel) {
  return channel < kOfdmPowerTableSize ? Adapter->OfdmTxPower[channel] : 0;
}

// Starts from the home channel's table bytes or the tracked index rather than from the gain now in
// the register, so repeated calls do not add up their offsets. TxPowerChannel is set before the
// setters run because HalSetCckTxPower chooses its filter by it.
void ApplyOffsets(AdapterContext* Adapter, UCHAR cckOffset, UCHAR ofdmOffset) {
  const UCHAR ch = Adapter->HomeChannel;
  Adapter->TxPowerChannel = ch;
  switch (Adapter->RfChipType) {
    case RfMaxim2825:
    case RfZpx6B01:
    case RfZpx6B01v2:
      // The MAX2825's register takes a byte: the sum saturates.
      if (ch <= kCckPowerChannels) {
        HalSetCckTxPower(Adapter, Clamp(CckByte(Adapter, ch) + cckOffset, 0, kMaxGainRegister));
      }
      // Example: 250 + 10 is written as 255 on the MAX2825; the setter then limits the ZPX chips
      // to 35.
      HalSetOfdmTxPower(Adapter, Clamp(OfdmByte(Adapter, ch) + ofdmOffset, 0, kMaxGainRegister));
      break;
    case RfZpx6B02:
      // Until tracking has settled the loop is still moving the gain, and an offset would disturb
      // its measurement, so the call changes no gain.
      if (Adapter->TxPowerTracking && HalTxPowerTrackingSettled(Adapter)) {
        // TrackedOfdmIndex stays as it is; only the register gets the difference. Tracked 16 with
        // offset 4 writes 12, and offset 0 brings 16 back.
        HalSetOfdmTxPower(Adapter, Adapter->TrackedOfdmIndex > ofdmOffset
                                       ? static_cast<UCHAR>(Adapter->TrackedOfdmIndex - ofdmOffset)
                                       : 0);
      }
      break;
    default: break;
  }
}

}  // namespace

// Programs the CCK gain and, on the two 6B01 chips, the CCK filter too. TxPowerChannel must
// already name the channel being programmed. Other chip types are left alone.
void HalSetCckTxPower(AdapterContext* Adapter, UCHAR Index) {
  switch (Adapter->RfChipType) {
    case RfMaxim2825: HalWrite8(Adapter, RegTxGainCck, Index); break;
    case RfZpx6B01: {
      // Must come before both table lookups: index / 6 and index % 6 together describe one power
      // level.
      if (Index > kSingleBandMaxIndex) Index = kSingleBandMaxIndex;
      HalWrite8(Adapter, RegTxGainCck, GainStep(Adapter, Index));
      // Channel 14's filter follows the channel being programmed.
      const bool ch14 = Adapter->TxPowerChannel == kCckPowerChannels;
      WriteCckFilter(Adapter, (ch14 ? kZpxCckFilterChannel14 : kZpxCckFilter)[Index % 6]);
      break;
    }
    case RfZpx6B02:
      HalWrite8(Adapter, RegTxGainCck, Clamp(Index, kDualBandMinIndex, kDualBandCckMaxIndex));
      break;
    case RfZpx6B01v2: {
      const bool ch14 = Adapter->TxPowerChannel == kCckPowerChannels;
      WriteCckFilter(Adapter, ch14 ? kZpxV2CckFilterChannel14 : kZpxV2CckFilter);
      HalWrite8(Adapter, RegTxGainCck, Index > kSingleBandMaxIndex ? kSingleBandMaxIndex : Index);
      break;
    }
    default: break;
  }
}

// Programs the OFDM gain with the signal-dependent reduction of the 6B01 and 6B02 chips. The
// reduction is worked out on the way to the register and not stored, so a later call with the same
// index and a weaker signal class restores full power.
void HalSetOfdmTxPower(AdapterContext* Adapter, UCHAR Index) {
  // A survey runs at unreduced power, since the signal class describes the current link and not
  // the channels being scanned.
  const bool reduce = Adapter->TransmitPowerControl && !Adapter->SurveyRunning;
  switch (Adapter->RfChipType) {
    case RfMaxim2825: HalWrite8(Adapter, RegTxGainOfdm, Index); break;
    case RfZpx6B01: {
      if (Index > kSingleBandMaxIndex) Index = kSingleBandMaxIndex;
      // Subtracted after the limit, so an index of 40 becomes 35 and then 25. An index of 10 or
      // less ends at 0 instead of wrapping.
      if (reduce && Adapter->SignalLevelClass == kSignalClassStrong) {
        Index = Index > kStrongSignalReduction ? static_cast<UCHAR>(Index - kStrongSignalReduction)
                                               : 0;
      }
      HalWrite8(Adapter, RegTxGainOfdm, GainStep(Adapter, Index));
      HalWriteOfdm(Adapter, 0x05, kOfdmFilter[Index % 6]);
      HalWriteOfdm(Adapter, 0x07, kOfdmFilter[Index % 6]);
      break;
    }
    case RfZpx6B02: {
      // Widened to int so the raise cannot wrap a byte. Index 28 with a medium signal becomes 33
      // and is written as 31.
      int index = Index;
      if (reduce && Adapter->SignalLevelClass == kSignalClassMedium) index += kDualBandMediumRaise;
      if (reduce && Adapter->SignalLevelClass == kSignalClassStrong) index += kDualBandStrongRaise;
      HalWrite8(Adapter, RegTxGainOfdm, Clamp(index, kDualBandMinIndex, kDualBandOfdmMaxIndex));
      break;
    }
    case RfZpx6B01v2: {
      HalWrite8(Adapter, RegTxGainOfdm, Index > kSingleBandMaxIndex ? kSingleBandMaxIndex : Index);
      const BbWrite filter[] = {{0x02, 0x62}, {0x05, 0x00}, {0x06, 0x40}, {0x07, 0x00}, {0x08, 0x40}};
      for (const BbWrite& w : filter) HalWriteOfdm(Adapter, w.Register, w.Value);
      break;
    }
    default: break;
  }
}

// Programs the given channel, which need not be the home channel, without rate offsets. The older
// chips have a single power setting and use the CCK byte alone; the later ones set CCK and OFDM
// separately.
void HalApplyChannelTxPower(AdapterContext* Adapter, UCHAR Channel) {
  const UCHAR c = CckByte(Adapter, Channel);
  const UCHAR o = OfdmByte(Adapter, Channel);
  const bool band24 = Channel <= kCckPowerChannels;
  // Stored before the switch because the CCK setter picks the channel 14 filter from it.
  Adapter->TxPowerChannel = Channel;
  switch (Adapter->RfChipType) {
    case RfRfmd:
    case RfMaxim: HalWriteBbRegisterVerified(Adapter, 3, c); break;
    case RfPhilips:
      HalWriteRfRegister(Adapter, 7, 0xB7000000 | c);
      HalDelay(Adapter, kApplyWaitUs);
      break;
    case RfGct: {
      // The power goes into register 6 first, then register 0x15 is raised to 0x10 and dropped to
      // 0 again; keep this order.
      const RfWrite load[] = {{0x15, 0}, {6, c}, {0x15, 0x10}, {0x15, 0}};
      HalWriteRfList(Adapter, load, 10000);
      break;
    }
    // Only the low five bits of the power fit, at bits 10-14: 0x25 becomes 5 and the word
    // 0x251790.
    case RfRfmd2: HalWriteRfRegister(Adapter, 9, 0x250390 | (ULONG{c} & 0x1F) << 10); break;
    case RfMaxim2825:
      if (band24) HalSetCckTxPower(Adapter, c);
      HalSetOfdmTxPower(Adapter, o);
      HalDelay(Adapter, kApplyWaitUs);
      break;
    case RfZpx6B01:
    case RfZpx6B01v2:
      HalSetCckTxPower(Adapter, c);
      HalSetOfdmTxPower(Adapter, o);
      break;
    case RfZpx6B02:
      // Without tracking the table bytes are gain indices. With it they are thermal meter targets
      // and must not reach the gain registers.
      if (!Adapter->TxPowerTracking) {
        HalSetOfdmTxPower(Adapter, o);
        if (band24) HalSetCckTxPower(Adapter, c);
        break;
      }
      HalTxPowerTrackingSetTargets(Adapter, Channel, c, o);
      break;
    default: break;
  }
}

void HalApplyRateTxPower(AdapterContext* Adapter, UCHAR CckOffset, UCHAR OfdmOffset) {
  if (!Adapter->RateDependentTxPower) return;
  ApplyOffsets(Adapter, CckOffset, OfdmOffset);
}

// Looks up and stores the offsets, then applies them. A lookup without a match keeps the stored
// offset: at rate 22 in 2.4 GHz the CCK offset is renewed and the OFDM offset stays. In 5 GHz the
// CCK offset is not touched.
void HalSetRateTxPower(AdapterContext* Adapter, UCHAR Rate) {
  if (!Adapter->RateDependentTxPower) return;
  const UCHAR rate = static_cast<UCHAR>(Rate & 0x7F);
  const RateTables tables = TablesOf(Adapter->RfChipType);
  if (Adapter->CurrentWirelessMode == kWirelessMode5GHz) {
    LookUp(tables.Ofdm5GHz, rate, &Adapter->RateOfdmOffset);
  } else {
    LookUp(tables.Cck, rate, &Adapter->RateCckOffset);
    LookUp(tables.Ofdm24GHz, rate, &Adapter->RateOfdmOffset);
  }
  HalApplyRateTxPower(Adapter, Adapter->RateCckOffset, Adapter->RateOfdmOffset);
}

void HalResetRateTxPower(AdapterContext* Adapter) {
  // Not tied to RateDependentTxPower: the filter is loaded even when the offsets are disabled.
  if (Adapter->RfChipType == RfMaxim2825 && !Adapter->CckPowerRegistersLoaded) {
    for (const BbWrite& w : kMaxim2825CckLoad) {
      HalWrite32(Adapter, RegPhyAccess, CckWrite(w.Register, w.Value));
    }
    Adapter->CckPowerRegistersLoaded = 1;
  }
  // Cleared in the context as well, so that a later HalReapplyRateTxPower does not bring the old
  // offsets back.
  Adapter->RateCckOffset = 0;
  Adapter->RateOfdmOffset = 0;
  HalApplyRateTxPower(Adapter, 0, 0);
}

// The stored offsets are kept, which is what lets HalReapplyRateTxPower restore them.
void HalApplyBaseTxPower(AdapterContext* Adapter) { HalApplyRateTxPower(Adapter, 0, 0); }

void HalReapplyRateTxPower(AdapterContext* Adapter) {
  if (Adapter->RateTxPowerSuspended) return;
  HalApplyRateTxPower(Adapter, Adapter->RateCckOffset, Adapter->RateOfdmOffset);
}
