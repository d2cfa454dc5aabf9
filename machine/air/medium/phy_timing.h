// PHY timing of the 802.11b/g PPDU: how long a PSDU of a given length (FCS
// included) is on the air at a rate and preamble, the short interframe
// space and the slot of each PHY. DSSS/CCK: a 192 us long or 96 us short
// PLCP preamble and header, then the PSDU at the rate. ERP-OFDM in the
// 2.4 GHz band: 20 us preamble and SIGNAL, 4 us symbols carrying the
// 16-bit SERVICE field, the PSDU and 6 tail bits, and a 6 us signal
// extension; OFDM at 5 GHz has no extension.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace machine::air {

bool IsOfdmRate(unsigned rate);
bool IsCckRate(unsigned rate);
// 2.4 GHz band centre frequencies are below 3000 MHz.
inline bool Is24GHz(unsigned centreMhz) { return centreMhz < 3000; }

// Microseconds of the whole PPDU; nothing for a rate the PHYs do not have.
std::optional<uint32_t> PpduDurationUs(unsigned psduBytes, unsigned rate, bool shortPreamble,
                                       unsigned centreMhz);
// Microseconds of the preamble and PLCP header alone.
uint32_t PreambleUs(unsigned rate, bool shortPreamble);

uint32_t SifsUs(unsigned centreMhz);  // 10 us ERP/DSSS, 16 us OFDM at 5 GHz
uint32_t SlotUs(unsigned centreMhz);  // 20 us (long slot) at 2.4 GHz, 9 us at 5 GHz
inline uint32_t DifsUs(unsigned centreMhz) { return SifsUs(centreMhz) + 2 * SlotUs(centreMhz); }
// The PHY's receive-start delay: from a PPDU's first bit on the air to the
// receiver's start indication, its preamble and PLCP header taken in (DSSS
// long 192 us, short 96 us; OFDM 25 us).
uint32_t RxStartDelayUs(unsigned rate, bool shortPreamble);
// How long a sender waits for the ACK or CTS it asked for, from the end of
// its frame: SIFS + slot time + the receive-start delay of the response's
// PHY (`responseRate`); a response whose reception started by then is
// waited for to its end.
inline uint32_t ResponseTimeoutUs(unsigned responseRate, bool shortPreamble, unsigned centreMhz) {
  return SifsUs(centreMhz) + SlotUs(centreMhz) + RxStartDelayUs(responseRate, shortPreamble);
}

// The rate a control response (ACK, CTS) to a frame at `rate` goes at: the
// highest mandatory rate of the same modulation not above it (1, 2, 5.5,
// 11 Mb/s for CCK; 6, 12, 24 Mb/s for OFDM).
unsigned ResponseRate(unsigned rate);
// The same in a BSS with these rates (500 kb/s units, bit 7 basic): the
// highest basic rate of the same modulation not above `rate`; the rule
// above when the BSS names none.
unsigned ResponseRate(unsigned rate, std::span<const uint8_t> bssRates);

}  // namespace machine::air
