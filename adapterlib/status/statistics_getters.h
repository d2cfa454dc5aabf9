// The driver's counters for the diagnostics: the twelve frame counters,
// the two byte counters and the key-match counters.
#pragma once

#include <cstdint>

namespace tamsolib {

inline constexpr int kStatisticsCount = 12;
inline constexpr int kExtendedStatisticsCount = 2;

// Frames sent, send errors, transmit retries, the 0x0400 and 0x0800
// interrupts, frames received, data frames received, receive retries,
// frames received under 500, 500 to 999 and 1000 bytes up, frames of the
// BSS: the first word of each counter's reply.
void ZX_GetStatistics(uint32_t out[kStatisticsCount]);
// The traffic and received data byte counts (64-bit).
void ZX_GetExtendedStatistics(uint64_t out[kExtendedStatisticsCount]);
void ZX_GetEncKeyMatchStatistics(uint32_t* first, uint32_t* second);

}  // namespace tamsolib
