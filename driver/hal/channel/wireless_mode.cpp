// Wireless-mode programming and the per-mode MAC timing.
#include "driver/hal/channel/wireless_mode.h"

#include "driver/hal/bb_access.h"
#include "driver/hal/channel/channel_plans.h"
#include "driver/hal/channel/channel_switch.h"
#include "driver/hal/hal_delay.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/radio_seams.h"
#include "driver/mac/scan/band_scripts.h"
#include "driver/hal/rf/rf_access.h"
#include "driver/hal/rf/rf_init.h"
#include "driver/hal/rf/rf_init_common.h"
#include "driver/hal/rf/rf_script.h"
#include "driver/miniport/interrupts/interrupts.h"

namespace {

// Turns a wireless mode into register writes and adapter state. HalSetWirelessMode is the full
// change: HalProgramWirelessMode settles the effective mode and programs the radio, then the
// channel list and rate set are built from the stored CurrentWirelessMode. Three RF types take two
// OFDM writes and the MAC timing record, and RfZpx6B02 its band set-up as well; the others take a
// fixed set of PHY words. The timing path reads ModeTimings, so HalInitModeTimings must have run
// before it.
enum TimingByte : UINT { kB4, kPage1Low, kB5, kSlot, kEifs, kCwMin, kCwMax };

constexpr UCHAR kPage1LowMask = 0x0F;
constexpr UCHAR kPage1HighMask = 0xF0;
constexpr ULONG kRevisionAtMost2C = kChipRevision01000100;
constexpr ULONG kWaitUs = 1000;
constexpr UCHAR kOfdmBand15 = 0x15;
constexpr UCHAR kOfdmBand17 = 0x17;
constexpr UCHAR kOfdmBandOn = 0x40;

// The default covers mode 4 and unknown values, which keeps the index within the three rows of
// ModeTimings.
UINT ModeSlot(UCHAR mode) {
  switch (mode) {
    case kWirelessMode5GHz: return 0;
    case kWirelessModeB: return 1;
    default: return 2;
  }
}

// The PHY words of the RF types without a table-driven band set-up.
struct LegacyModeWords {
  ULONG RfReg5;
  ULONG Band88;
  ULONG Analog8C;
  BbWrite Ofdm[7];
  ULONG FrontEndVerified;  // I/O 0x94 when VerificationType is non-zero
  ULONG FrontEnd;
};
constexpr LegacyModeWords kLegacy5GHz{
    0x1865, 0x10084, 0xA800B,
    {{0x00, 0x80}, {0x0A, 0x06}, {0x0B, 0x99}, {0x0F, 0x20}, {0x11, 0x06}, {0x15, 0x40}, {0x17, 0x40}},
    0x10000000, 0x10000080};
constexpr LegacyModeWords kLegacyB{
    0x1864, 0x10044, 0xF800B,
    {{0x00, 0x01}, {0x0A, 0x06}, {0x0B, 0x99}, {0x0F, 0x20}, {0x11, 0x06}, {0x15, 0x00}, {0x17, 0x00}},
    0x10000002, 0x10000082};
constexpr LegacyModeWords kLegacyG{
    0x1864, 0x10044, 0x84006,
    {{0x00, 0x01}, {0x0A, 0x06}, {0x0B, 0x99}, {0x0F, 0x20}, {0x11, 0x06}, {0x15, 0x40}, {0x17, 0x40}},
    0x04000002, 0x04000084};

// A mode that is neither 5 GHz nor B gets the G words. Four waits of 1000 us separate the steps,
// so a call lasts about 4 ms or longer.
void ProgramLegacyMode(AdapterContext* Adapter, UCHAR mode) {
  const LegacyModeWords& words =
      mode == kWirelessMode5GHz ? kLegacy5GHz : mode == kWirelessModeB ? kLegacyB : kLegacyG;
  HalWriteRfRegister(Adapter, 5, words.RfReg5);
  HalDelay(Adapter, kWaitUs);
  HalWrite32(Adapter, RegBandConfig, words.Band88);
  HalDelay(Adapter, kWaitUs);
  HalWrite32(Adapter, RegAnalogConfig, words.Analog8C);
  HalDelay(Adapter, kWaitUs);
  for (const BbWrite& w : words.Ofdm) HalWriteOfdm(Adapter, w.Register, w.Value);
  HalWrite32(Adapter, RegFrontEnd,
             Adapter->VerificationType ? words.FrontEndVerified : words.FrontEnd);
  HalDelay(Adapter, kWaitUs);
}

// Page-1 register 0xFF under the interrupt mask. The page select is a
// configuration register: its writes need the configuration write window,
// opened here when the caller has not opened it, and closed again.
template <typename Change>
void ChangePage1Timing(AdapterContext* Adapter, Change change) {
  // Both mode bits must be set to count as open. A caller that opened the window itself finds it
  // still open afterwards.
  const bool open = (HalRead8(Adapter, RegEepromCommand) & kEepromModeConfigWrite) ==
                    kEepromModeConfigWrite;
  MpDisableInterrupt(Adapter);
  if (!open) HalConfigWritesOn(Adapter);
  HalSelectPage(Adapter, 1);
  HalWrite8(Adapter, RegPage1Evm, change(HalRead8(Adapter, RegPage1Evm)));
  // Page 0 is restored while the window is still open, because the page select needs it, and
  // before interrupts return.
  HalSelectPage(Adapter, 0);
  if (!open) HalConfigWritesOff(Adapter);
  MpEnableInterrupt(Adapter);
}

}  // namespace

UCHAR* HalModeTimingRecord(AdapterContext* Adapter, UCHAR Mode) {
  // Points into the adapter's own table: a write through it changes what the next HalSetModeTiming
  // programs.
  return Adapter->ModeTimings[ModeSlot(Mode)];
}

// Reads bWiFiAdhoc once, so a later change of the flag needs another call. Ad hoc raises EIFS from
// 79 to 91 for B and G, and G's exponents from 3 and 7 to B's 5 and 10; the 5 GHz row ignores the
// flag.
void HalInitModeTimings(AdapterContext* Adapter) {
  const bool adhoc = Adapter->bWiFiAdhoc != 0;
  const UCHAR eifs = adhoc ? 91 : 79;
  const UCHAR records[3][7] = {
      {68, 5, 20, 9, 15, 3, 7},
      {68, 5, 36, 20, eifs, 5, 10},
      {34, 5, 36, 20, eifs, static_cast<UCHAR>(adhoc ? 5 : 3), static_cast<UCHAR>(adhoc ? 10 : 7)},
  };
  for (UINT m = 0; m < 3; ++m) {
    for (UINT b = 0; b < 7; ++b) Adapter->ModeTimings[m][b] = records[m][b];
  }
}

void HalSetModeTiming(AdapterContext* Adapter, UCHAR Mode) {
  const UCHAR* record = HalModeTimingRecord(Adapter, Mode);
  HalWrite8(Adapter, RegTiming, record[kB4]);
  if (Adapter->DebugCTSToSelfTimer) HalWrite8(Adapter, RegTiming, kDebugCtsToSelfTiming);
  HalWrite8(Adapter, RegSlotLength, record[kB5]);
  HalWrite8(Adapter, RegSlotTime, record[kSlot]);
  HalWrite8(Adapter, RegEifs, record[kEifs]);
  // Exponents 5 and 10 pack to 0xA5. Each must stay below 16, or it spills out of its nibble.
  HalWrite8(Adapter, RegCwValues, static_cast<UCHAR>(record[kCwMax] << 4 | record[kCwMin]));
  const UCHAR low = record[kPage1Low];
  if (Adapter->ChipRevision == kChipRevision01000200 || Adapter->VerificationType == 0) {
    // The debug timer replaces the whole register; otherwise the record's bits are only added, so
    // 0xA2 with low 5 becomes 0xA7.
    ChangePage1Timing(Adapter, [&](UCHAR v) {
      return Adapter->DebugCTSToSelfTimer ? Adapter->CTSToSelfTimer : static_cast<UCHAR>(v | low);
    });
  }
  // The second page-1 access is masked as well, so that the interrupt
  // handler never reads a paged register with page 1 selected.
  if (!(Adapter->ChipRevision <= kRevisionAtMost2C && Adapter->b2ndCut)) {
    ChangePage1Timing(Adapter, [&](UCHAR v) {
      return static_cast<UCHAR>((v & kPage1HighMask) | (low & kPage1LowMask));
    });
  }
}

void HalProgramWirelessMode(AdapterContext* Adapter, UCHAR Mode) {
  // Any other value, such as kWirelessModeAuto, is replaced by the RF type's own mode, so the code
  // below sees only 1, 2 or 4.
  if (Mode != kWirelessMode5GHz && Mode != kWirelessModeB && Mode != kWirelessModeG) {
    switch (Adapter->RfChipType) {
      case RfMaxim2825:
      case RfZpx6B02: Mode = kWirelessMode5GHz; break;
      case RfZpx6B01:
      case RfZpx6B01v2: Mode = kWirelessModeG; break;
      default: Mode = kWirelessModeB; break;
    }
  }
  Adapter->CurrentWirelessMode = Mode;
  switch (Adapter->RfChipType) {
    case RfZpx6B01:
    case RfZpx6B02:
    case RfZpx6B01v2:
      HalWriteOfdm(Adapter, kOfdmBand15, kOfdmBandOn);
      HalWriteOfdm(Adapter, kOfdmBand17, kOfdmBandOn);
      HalSetModeTiming(Adapter, Mode);
      if (Adapter->RfChipType == RfZpx6B02) HalSelectRfBand(Adapter, Mode);
      break;
    default: ProgramLegacyMode(Adapter, Mode); break;
  }
}

void HalSelectRfBand(AdapterContext* Adapter, UCHAR Mode) {
  Adapter->BandProgramming = 1;
  const UCHAR band = Mode == kWirelessMode5GHz ? kWirelessMode5GHz : kWirelessModeG;
  // B and G share one band, so moving between them reloads nothing. A ProgrammedBand of 0 matches
  // neither side and forces the first load.
  const bool programmed = band == kWirelessMode5GHz
                              ? Adapter->ProgrammedBand == kWirelessMode5GHz
                              : Adapter->ProgrammedBand == kWirelessModeB ||
                                    Adapter->ProgrammedBand == kWirelessModeG;
  if (!programmed) {
    UINT steps = 0;
    const RfScriptStep* script = MacBandScript(band, &steps);
    // A band without a script still gets its OFDM table and is recorded as programmed.
    if (script != nullptr) HalRunRfScript(Adapter, script, steps);
    HalLoadOfdmBbTable(Adapter);
    // The band's synthesizer set-up replaces the channel's words.
    Adapter->AppliedScriptChannel = 0;
  }
  Adapter->ProgrammedBand = band;
  // Runs even when the band is unchanged, and takes Mode rather than band so that B stays distinct
  // from G.
  HalApplyBandBbSettings(Adapter, Mode);
  Adapter->BandProgramming = 0;
}

NDIS_STATUS HalSetWirelessMode(AdapterContext* Adapter, UCHAR Mode, ULONG Arg) {
  HalProgramWirelessMode(Adapter, Mode);
  // Uses the stored mode, since the requested one may have been replaced.
  const UCHAR channel = HalUpdateChannelList(Adapter, Adapter->CurrentWirelessMode);
  // Zero means no channel change, and the tuned and home channels stay as they are.
  if (channel != 0) {
    Adapter->TunedChannel = channel;
    Adapter->HomeChannel = channel;
    HalSwitchChannel(Adapter, channel);
  }
  return MacBuildRateSet(Adapter, Adapter->CurrentWirelessMode, Arg);
}
