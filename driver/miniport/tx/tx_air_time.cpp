// Frame durations and PLCP lengths: CCK with the long (192 us) or short
// (96 us) preamble, OFDM symbols with the 20 us preamble and, outside the
// 5 GHz mode, the 6 us signal extension.
#include "driver/miniport/tx/tx_air_time.h"

#include "driver/hal/rate/rate_state.h"
#include "driver/miniport/core/adapter.h"

namespace {

constexpr USHORT kLongPreambleUs = 192;
constexpr USHORT kShortPreambleUs = 96;
// SERVICE (16 bits) and tail (6 bits) of the OFDM PSDU.
constexpr UINT kOfdmServiceAndTailBits = 22;
constexpr UINT kOfdmSymbolUs = 4;
constexpr UINT kOfdmPreambleUs5GHz = 20;
constexpr UINT kOfdmPreambleUsErp = 26;  // with the signal extension

// The DSSS/CCK rates, slowest first.
constexpr UCHAR kCckRates[] = {2, 4, 11, 22};
constexpr UCHAR kLowestCckRate = 2;

bool IsOfdmDurationRate(UCHAR Rate) { return HalIsOfdmRate(Rate) || Rate == 44 || Rate == 66; }

}  // namespace

UINT MpOfdmBitsPerSymbol(UCHAR Rate) {
  switch (Rate) {
    case 12: return 24;
    case 18: return 36;
    case 24: return 48;
    case 36: return 72;
    case 48: return 96;
    case 72: return 144;
    case 96: return 192;
    case 108: return 216;
    default: return 24;
  }
}

void MpComputeTxDuration(AdapterContext* Adapter, UINT Length, UCHAR Rate, USHORT* Duration,
                         BOOLEAN LongPreamble) {
  // The TX power tracking counts the frames and restarts its sampling when
  // the kind of rate changes.
  Adapter->TrackingTxCount += 1;
  const bool cck = HalIsCckRate(Rate);
  const bool ofdm = IsOfdmDurationRate(Rate);
  if (!cck && !ofdm) return;
  if (Adapter->TxPowerTracking != 0 && (Adapter->LastFrameOfdm != 0) != ofdm) {
    Adapter->TrackingSampleIndex = 0;
  }
  Adapter->LastFrameOfdm = ofdm ? 1 : 0;
  if (cck) {
    const bool longPreamble = LongPreamble || Rate == 2 || HalIsLongPreambleForced(Adapter) ||
                              Adapter->ProtectionLongPreamble != 0 ||
                              Adapter->PreambleState != kPreambleModeShort;
    const UINT bits = 16 * Length;
    UINT us = bits / Rate + (bits % Rate != 0 ? 1 : 0);
    us += longPreamble ? kLongPreambleUs : kShortPreambleUs;
    *Duration = static_cast<USHORT>(us);
    return;
  }
  const UINT perSymbol = MpOfdmBitsPerSymbol(Rate);
  const UINT symbols = (8 * Length + kOfdmServiceAndTailBits + perSymbol - 1) / perSymbol;
  const UINT preamble =
      Adapter->CurrentWirelessMode == kWirelessMode5GHz ? kOfdmPreambleUs5GHz : kOfdmPreambleUsErp;
  *Duration = static_cast<USHORT>(kOfdmSymbolUs * symbols + preamble);
}

void MpComputePlcpLength(AdapterContext* Adapter, UINT Length, UCHAR Rate, USHORT* PlcpLength,
                         USHORT* Extension) {
  *Extension = 0;
  if (HalIsCckRate(Rate)) {
    const UINT bits = 16 * Length;
    const UINT remainder = bits % Rate;
    *PlcpLength = static_cast<USHORT>(bits / Rate + (remainder != 0 ? 1 : 0));
    // At 11 Mb/s the microsecond count can stand for one more byte; the
    // extension bit tells the receiver the rounding added less than a byte.
    if (Rate == 22 && remainder != 0 && remainder <= 6) *Extension = 1;
    return;
  }
  if (HalIsOfdmRate(Rate)) *PlcpLength = static_cast<USHORT>(Length);
}

UCHAR MpResponseRate(const AdapterContext* Adapter, UCHAR Rate) {
  const ULONG count = Adapter->BssRateCount <= kBssRateSetRoom ? Adapter->BssRateCount : 0;
  return HalGetResponseBasicRate(Adapter->BssRates, count, Rate);
}

USHORT MpProtectionRate(const AdapterContext* Adapter) {
  const bool fiveGHz = Adapter->CurrentWirelessMode == kWirelessMode5GHz;
  const USHORT rate = fiveGHz ? Adapter->LastOfdmBasicRate : Adapter->LastCckBasicRate;
  const UCHAR data = static_cast<UCHAR>(Adapter->DataRate);
  if (data >= rate) return rate;
  // Below it: the BSS's response rate for a frame at the data rate. Outside
  // 5 GHz it is asked for the fastest DSSS/CCK rate not above an OFDM data
  // rate, so that the answer stays one the protected stations hear.
  UCHAR answered = data;
  if (!fiveGHz && HalIsCckRate(data) == FALSE) {
    answered = kLowestCckRate;
    for (UCHAR r : kCckRates) {
      if (r <= data) answered = r;
    }
  }
  return MpResponseRate(Adapter, answered);
}

USHORT MpSifs(const AdapterContext* Adapter) {
  return Adapter->CurrentWirelessMode == kWirelessMode5GHz ? 16 : 10;
}
