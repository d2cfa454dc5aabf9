// The rate vocabulary: classes of rates, validity per wireless mode, the
// hardware rate index, the default rates and the rate of a control response.
#include "driver/hal/rate/rate_state.h"

#include "driver/miniport/core/adapter.h"

namespace {

// The rates every station of the band supports: 1, 2, 5.5 and 11 Mb/s
// (DSSS/CCK); 6, 12 and 24 Mb/s (OFDM).
constexpr UCHAR kMandatoryRates[] = {2, 4, 11, 22, 12, 24, 48};

}  // namespace

UCHAR HalRateToHwIndex(UCHAR Rate) {
  switch (Rate) {
    case 2: return 0;
    case 4: return 1;
    case 11: return 2;
    case 22: return 3;
    case 12: return 4;
    case 18: return 5;
    case 24: return 6;
    case 36: return 7;
    case 48: return 8;
    case 72: return 9;
    case 96: return 10;
    case 108: return 11;
    case 144: return 12;
    default: return 1;
  }
}

BOOLEAN HalIsCckRate(UCHAR Rate) { return Rate == 2 || Rate == 4 || Rate == 11 || Rate == 22; }

BOOLEAN HalIsOfdmRate(UCHAR Rate) {
  switch (Rate) {
    case 12: case 18: case 24: case 36: case 48: case 72: case 96: case 108:
      return TRUE;
    default:
      return FALSE;
  }
}

BOOLEAN HalIsStandardRate(UCHAR Rate) { return HalIsCckRate(Rate) || HalIsOfdmRate(Rate); }

BOOLEAN HalIsRateValidForMode(AdapterContext* Adapter, UCHAR Mode, UCHAR Rate) {
  switch (Mode) {
    case kWirelessMode5GHz: return Rate >= 12 && Rate <= 108 && Rate != 22;
    case kWirelessModeB: return Rate <= 22 && Rate != 12 && Rate != 18;
    case kWirelessModeG: return Rate >= 2 && Rate <= 108;
    default: return FALSE;
  }
}

USHORT HalGetDefaultRate(AdapterContext* Adapter) {
  return Adapter->WirelessMode == kWirelessMode5GHz ? 12 : 2;
}

BOOLEAN HalIsLongPreambleForced(AdapterContext* Adapter) { return Adapter->ForceLongPreamble != 0; }

void HalResetRateState(AdapterContext* Adapter) {
  Adapter->DataRate = 4;
  Adapter->BasicRate = 4;
  Adapter->ManagementRate = 4;
  Adapter->SecondBasicRate = 4;
}

// 802.11's rule for the rate of a control response (ACK, CTS): the
// highest basic rate of the set of the answered frame's own modulation
// (DSSS/CCK or OFDM) not above that frame's rate; with none, the highest
// mandatory rate of the modulation not above it. A rate of neither kind
// is answered at itself.
UCHAR HalGetResponseBasicRate(const UCHAR* Rates, ULONG Count, UCHAR Rate) {
  const bool cck = HalIsCckRate(Rate) != FALSE;
  if (!cck && !HalIsOfdmRate(Rate)) return Rate;
  const auto sameKind = [cck](UCHAR r) { return cck ? HalIsCckRate(r) != FALSE : HalIsOfdmRate(r) != FALSE; };
  UCHAR best = 0;
  if (Rates != nullptr) {
    for (ULONG i = 0; i < Count; ++i) {
      const UCHAR r = Rates[i] & 0x7F;
      if ((Rates[i] & kRateBasicFlag) != 0 && sameKind(r) && r <= Rate && r > best) best = r;
    }
  }
  if (best != 0) return best;
  for (UCHAR r : kMandatoryRates) {
    if (sameKind(r) && r <= Rate && r > best) best = r;
  }
  return best != 0 ? best : Rate;
}
