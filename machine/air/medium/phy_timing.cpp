/*
 * Computes air times, interframe spaces and control response rates as pure functions of their
 * arguments, with rates in 500 kb/s units. The two rate predicates sort a rate into OFDM or CCK,
 * and the timing and response functions branch on them. Only PpduDurationUs rejects a rate that is
 * neither; the preamble, start delay and response rate functions handle it as DSSS/CCK.
 */
#include "machine/air/medium/phy_timing.h"

namespace machine::air {

namespace {

// Data bits per OFDM symbol at each rate (500 kb/s units): rate x 2.
std::optional<unsigned> OfdmBitsPerSymbol(unsigned rate) {
  // Rate 12 is 6 Mb/s, so a 4 us symbol carries 24 bits, twice the rate value.
  switch (rate) {
    case 12: case 18: case 24: case 36: case 48: case 72: case 96: case 108:
      return rate * 2;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool IsOfdmRate(unsigned rate) { return OfdmBitsPerSymbol(rate).has_value(); }
bool IsCckRate(unsigned rate) { return rate == 2 || rate == 4 || rate == 11 || rate == 22; }

uint32_t PreambleUs(unsigned rate, bool shortPreamble) {
  if (IsOfdmRate(rate)) return 20;
  // 1 Mb/s (rate 2) has no short preamble, so the flag is ignored there.
  return shortPreamble && rate != 2 ? 96 : 192;
}

std::optional<uint32_t> PpduDurationUs(unsigned psduBytes, unsigned rate, bool shortPreamble,
                                       unsigned centreMhz) {
  if (IsCckRate(rate)) {
    // 8 bits per byte at rate/2 Mb/s: 16 x bytes / rate microseconds, rounded up.
    const uint64_t bits16 = 16ull * psduBytes;
    // 1000 bytes at rate 22 with the long preamble: 16000 / 22 rounds up to 728, plus 192 gives
    // 920 us.
    return PreambleUs(rate, shortPreamble) + static_cast<uint32_t>((bits16 + rate - 1) / rate);
  }
  const std::optional<unsigned> bps = OfdmBitsPerSymbol(rate);
  if (!bps) return std::nullopt;
  const uint64_t bits = 16 + 8ull * psduBytes + 6;
  // A partly filled symbol takes its full 4 us: 100 bytes at rate 108 are 822 bits, at 216 per
  // symbol 4 symbols, so 42 us at 2.4 GHz.
  const uint64_t symbols = (bits + *bps - 1) / *bps;
  return 20 + static_cast<uint32_t>(4 * symbols) + (Is24GHz(centreMhz) ? 6 : 0);
}

uint32_t RxStartDelayUs(unsigned rate, bool shortPreamble) {
  if (IsOfdmRate(rate)) return 25;
  return PreambleUs(rate, shortPreamble);
}

uint32_t SifsUs(unsigned centreMhz) { return Is24GHz(centreMhz) ? 10 : 16; }
uint32_t SlotUs(unsigned centreMhz) { return Is24GHz(centreMhz) ? 20 : 9; }

unsigned ResponseRate(unsigned rate) {
  if (IsOfdmRate(rate)) return rate >= 48 ? 48 : rate >= 24 ? 24 : 12;
  if (rate >= 22) return 22;
  if (rate >= 11) return 11;
  if (rate >= 4) return 4;
  return 2;
}

unsigned ResponseRate(unsigned rate, std::span<const uint8_t> bssRates) {
  constexpr uint8_t kBasic = 0x80;
  const bool ofdm = IsOfdmRate(rate);
  unsigned best = 0;
  for (uint8_t entry : bssRates) {
    const unsigned r = entry & ~kBasic & 0xFFu;
    if ((entry & kBasic) == 0 || r > rate || r <= best) continue;
    if (ofdm ? IsOfdmRate(r) : IsCckRate(r)) best = r;
  }
  // Zero means no basic rate of the same modulation is at or below the frame's, as with an OFDM
  // frame in a BSS whose basic rates are all CCK.
  return best != 0 ? best : ResponseRate(rate);
}

}  // namespace machine::air
