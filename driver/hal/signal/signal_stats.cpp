// Signal strength and quality of received frames by RF chip type, and the
// running values of the current BSS with the hardware reactions hanging
// off them: the LED bar on the general-purpose outputs, RF register 12,
// the high-power front-end pins and the TX power control's signal class.
#include "driver/hal/signal/signal_stats.h"

#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/tx/tx_power.h"
#include "driver/hal/rf/rf_access.h"
#include "driver/hal/rf/rf_serial_bus.h"
#include "driver/miniport/rx/rx_frame.h"

namespace {

constexpr ULONG RegGpioOutput = 0x90;
constexpr UCHAR kLedBarOutputs[5] = {0x3C, 0x38, 0x30, 0x20, 0x00};
// RF register 12: its default, and the value a strong signal switches to.
constexpr ULONG kRfReg12Default = 0x50;
constexpr ULONG kRfReg12StrongSignal = 0x850;

LONG Clamp(LONG v, LONG low, LONG high) { return v < low ? low : (v > high ? high : v); }

// Rate codes 0 to 3 count as CCK. The strength scales below differ between the two kinds of frame.
bool IsOfdm(const RxFrameRecord* Record) { return Record->RateCode >= 4; }

// The frame belongs to the current BSS: in an IBSS by address 3, when
// associated by address 2; with neither, every frame does.
bool OfCurrentBss(const AdapterContext* Adapter, const UCHAR* f) {
  if (Adapter->IbssLinkUp) return MpAddressEqual(Dot11Address3(f), Adapter->CurrentBssid);
  if (Adapter->LinkUp) return MpAddressEqual(Dot11Address2(f), Adapter->CurrentBssid);
  return true;
}

// Entry 0 of the calibration belongs to the 2.4 GHz modes. In 5 GHz, channels below 94 or above
// 165 fall back to entry 1.
UCHAR SubBandOffset(const AdapterContext* Adapter) {
  const UCHAR channel = Adapter->TunedChannel;
  if (channel >= 94 && channel <= 144) return Adapter->SignalCalibration[2];
  if (channel >= 145 && channel <= 165) return Adapter->SignalCalibration[3];
  return Adapter->SignalCalibration[1];
}

// The span must be high minus low for the result to run from 0 to 100: 46 on the scale 16 to 76
// gives 30 * 100 / 60 = 50.
LONG Scale(LONG v, LONG low, LONG high, LONG span) {
  if (v < low) return 0;
  if (v > high) return 100;
  return (v - low) * 100 / span;
}

}  // namespace

// The casts to UCHAR cut each shifted field to eight bits. Header points into the frame's own
// buffer, so the record must not outlive the frame.
RxFrameRecord HalFrameRecord(const Rfd* Frame) {
  const ULONG signal = Frame->Completed.Signal;
  RxFrameRecord r;
  r.RateCode = static_cast<UCHAR>(signal >> kRxSignalRateShift);
  r.Rssi = static_cast<UCHAR>(signal >> kRxSignalRssiShift);
  r.Agc = static_cast<UCHAR>(signal >> kRxSignalAgcShift);
  r.Quality = static_cast<UCHAR>(signal >> kRxSignalQualityShift);
  r.Header = Frame->Data;
  return r;
}

ULONG HalComputeSignalStrength(AdapterContext* Adapter, RxFrameRecord* Record) {
  const LONG l = Record->Rssi & 0x7F;
  const LONG agc = Record->Agc;
  switch (Adapter->RfChipType) {
    case RfMaxim2825: {
      // The seven-bit reading tops out at 127, which gives 75, so this chip never reports more
      // than 75. The result also replaces the record's Rssi, with the top bit kept.
      const LONG s = l > 62 ? (l - 62) * 75 / 65 : 0;
      Record->Rssi = static_cast<UCHAR>((Record->Rssi & 0x80) | s);
      return static_cast<ULONG>(s);
    }
    case RfZpx6B01:
    case RfZpx6B01v2: {
      LONG a;
      if (Adapter->ChipRevision == kChipRevision01000200) {
        a = agc >> 1;
      } else {
        // Here a smaller value means a stronger signal. Only six bits are kept, so a small value
        // together with a low RSSI is taken as wrapped: an AGC of 138 gives 69, cut to 5, and with
        // an RSSI of 40 the 64 is added back.
        a = (agc >> 1) & 0x3F;
        const LONG limit = Adapter->ChipRevision == kChipRevision01000100 && Adapter->b2ndCut ? 72 : 50;
        if (a < 30 && l < limit) a += 64;
      }
      if (Adapter->HighPowerOn) {
        // The AGC figure is shifted while the high-power state is on. For an OFDM frame on
        // RfZpx6B01, 60 becomes 35 and the strength rises from 46 to 84.
        a -= Adapter->RfChipType == RfZpx6B01 ? 25 : 20;
        if (a < 0) a = 0;
      }
      if (IsOfdm(Record)) return static_cast<ULONG>((90 - Clamp(a, 25, 90)) * 100 / 65);
      return static_cast<ULONG>((95 - Clamp(a, 30, 95)) * 100 / 65);
    }
    case RfZpx6B02: {
      // Unlike the chips above, a larger value means a stronger signal here.
      LONG v = agc & 0x7E;
      const UCHAR mode = Adapter->CurrentWirelessMode;
      if (mode == kWirelessMode5GHz) {
        if (Adapter->HighPowerOn) v += SubBandOffset(Adapter);
        return static_cast<ULONG>(Scale(v, 16, 76, 60));
      }
      if (mode == kWirelessModeB || mode == kWirelessModeG) {
        if (Adapter->HighPowerOn) v += Adapter->SignalCalibration[0];
        if (IsOfdm(Record)) return static_cast<ULONG>(Scale(v, 10, 70, 60));
        return static_cast<ULONG>(Scale(v, 9, 62, 53));
      }
      // Any other mode: the raw value, kept within the 0-100 scale.
      return static_cast<ULONG>(Clamp(v, 0, 100));
    }
    default:
      return 0;
  }
}

ULONG HalComputeSignalQuality(AdapterContext* Adapter, const RxFrameRecord* Record) {
  // The range test depends on the numeric order of the RF type constants.
  if (Adapter->RfChipType < RfMaxim2825 || Adapter->RfChipType > RfZpx6B01v2) return 0;
  const ULONG q = Record->Quality;
  // Lower readings are better: 0 gives 100, 16 gives 75 and 64 gives 0. Above 64 the unsigned
  // subtraction would wrap, hence the test.
  return q <= 64 ? (6400 - 100 * q) >> 6 : 0;
}

BOOLEAN HalMacAddressEqual(const UCHAR* A, const UCHAR* B) { return MpAddressEqual(A, B) ? TRUE : FALSE; }

void HalRestoreSignalRfSetting(AdapterContext* Adapter) {
  // Writes only if the strong-signal value is in place, so repeated calls cost no RF access.
  if (Adapter->RfReg12State != 1) return;
  HalWriteRfRegister(Adapter, 12, kRfReg12Default);
  Adapter->RfReg12State = 0;
}

void HalSetSignalLedBar(AdapterContext* Adapter, LONG Strength) {
  UCHAR level;
  if (Strength < 0) {
    level = 1;
  } else if (Strength >= 100) {
    level = 5;
  } else {
    // Steps of 20: a strength of 45 gives level 3. Together with the two cases above this keeps
    // the level within 1 to 5, as the output lookup needs.
    level = static_cast<UCHAR>(Strength / 20 + 1);
  }
  if (level == Adapter->SignalLedLevel) return;
  Adapter->SignalLedLevel = level;
  HalWrite16(Adapter, RegRfPinsSelect,
             static_cast<USHORT>(HalRead16(Adapter, RegRfPinsSelect) | HalRfSelectMask(Adapter)));
  const UCHAR enable = HalRead8(Adapter, RegGpioEnable);
  // Both forms clear bit 6, set bits 1 to 5 and keep bit 7; EnableGPIO0 decides whether bit 0 is
  // set or cleared.
  HalWrite8(Adapter, RegGpioEnable,
            Adapter->EnableGPIO0 ? static_cast<UCHAR>((enable & 0xBF) | 0x3F)
                                 : static_cast<UCHAR>((enable & 0xBE) | 0x3E));
  HalWrite8(Adapter, RegGpioOutput, kLedBarOutputs[level - 1]);
}

void HalHighPowerCheck(AdapterContext* Adapter) {
  if (Adapter->SurveyRunning || Adapter->ChipMakerAp || !Adapter->HighPowerMachenism) return;
  const UCHAR type = Adapter->RfChipType;
  if (type < RfZpx6B01 || type > RfZpx6B01v2) return;
  // Strengths above 100 do occur, because the smoothing in HalUpdateSignalStatistics overshoots
  // its input.
  const LONG threshold = type == RfZpx6B02 ? 104 : 99;
  if (Adapter->SignalStrength > threshold && !Adapter->HighPowerOn) {
    HalWrite8(Adapter, RegRfPinsSelect, 0xE8);
    UCHAR output = 0x84;
    if (type == RfZpx6B01v2) {
      output = 0xB4;
    } else if (Adapter->BoardType == 1) {
      output = 0xA4;
    }
    HalWrite8(Adapter, RegRfPinsOutput, output);
    // Besides preventing repeated pin writes, this flag changes how HalComputeSignalStrength
    // scales the following frames.
    Adapter->HighPowerOn = 1;
  } else if (Adapter->SignalStrength <= threshold && Adapter->HighPowerOn) {
    HalWrite8(Adapter, RegRfPinsOutput, 0x84);
    HalWrite8(Adapter, RegRfPinsSelect, 0x88);
    Adapter->HighPowerOn = 0;
  }
}

// Works in two stages: any sufficiently long non-control frame of the current BSS updates the last
// values and the LED bar, but only frames addressed to this station or to a group go into the
// running averages and trigger the hardware reactions.
void HalUpdateSignalStatistics(AdapterContext* Adapter, const Rfd* Frame) {
  const UCHAR* f = Frame->Data;
  // Control frames carry no BSSID to judge by.
  if (Dot11IsControl(f) || Frame->FrameLength < kDot11HeaderLength) return;
  if (!OfCurrentBss(Adapter, f)) return;
  RxFrameRecord record = HalFrameRecord(Frame);
  const LONG s = static_cast<LONG>(HalComputeSignalStrength(Adapter, &record));
  const ULONG q = HalComputeSignalQuality(Adapter, &record);
  Adapter->LastSignalStrength = static_cast<ULONG>(s);
  Adapter->LastSignalQuality = q;
  const UCHAR option = Adapter->SwitchPinByte;
  if (!(Adapter->BoardType == 1 || Adapter->RfChipType == RfMaxim2825 || option == 1 || option == 4 ||
        option == 5)) {
    HalSetSignalLedBar(Adapter, s);
  }
  const UCHAR* a1 = Dot11Address1(f);
  if (!MpAddressEqual(a1, Adapter->CurrentAddress) && !(MpIsGroupAddress(a1) && OfCurrentBss(Adapter, f))) return;

  // The first frame, or the first after an antenna switch has stored -1, seeds the average
  // directly.
  if (Adapter->SignalFrameCount == 0 || Adapter->AveragedSignalStrength < 0) {
    Adapter->AveragedSignalStrength = s;
  } else {
    // An average of 60 and a new strength of 40 give (420 + 120) / 10 = 54.
    Adapter->AveragedSignalStrength = (7 * Adapter->AveragedSignalStrength + 3 * s) / 10;
  }
  Adapter->SignalFrameCount += 1;
  // The antenna evaluation tries the other antenna only after a second
  // without a frame of the link.
  Adapter->AntennaFramesSinceTick += 1;
  const LONG old = Adapter->SignalStrength;
  if (old <= 0) {
    Adapter->SignalStrength = s;
  } else if (Adapter->ChipMakerAp) {
    Adapter->SignalStrength = (9 * old + s) / 10;
  } else {
    // The weights add up to 61 over 60, so the value settles above a steady input: constant 100
    // climbs to 105, where the integer division holds it.
    Adapter->SignalStrength = (50 * old + 11 * s) / 60;
  }

  const UCHAR type = Adapter->RfChipType;
  if (type != RfZpx6B01 && type != RfZpx6B01v2 && Adapter->CurrentWirelessMode != kWirelessModeB) {
    // Strengths from 24 to 27 leave register 12 unchanged, so a signal hovering there does not
    // toggle it. In an IBSS the default value is kept.
    if (Adapter->IbssLinkUp || Adapter->SignalStrength < 24) {
      HalRestoreSignalRfSetting(Adapter);
    } else if (Adapter->SignalStrength > 27 && Adapter->RfReg12State == 0) {
      HalWriteRfRegister(Adapter, 12, kRfReg12StrongSignal);
      Adapter->RfReg12State = 1;
    }
  }
  HalHighPowerCheck(Adapter);
  if (Adapter->TransmitPowerControl && !Adapter->SurveyRunning) {
    const LONG strength = Adapter->SignalStrength;
    // A strength of 80 is class 0, 85 is class 1 and 91 is class 2. The channel's power is applied
    // again only when the class changes.
    const UCHAR signalClass = strength > 90 ? 2 : (strength > 80 ? 1 : 0);
    if (signalClass != Adapter->TxPowerSignalClass) {
      Adapter->TxPowerSignalClass = signalClass;
      HalApplyChannelTxPower(Adapter, Adapter->TunedChannel);
    }
  }
}
