// Channel centre frequencies of the 2.4 GHz and 5 GHz bands.
#include "machine/rf/rf_channel_frequency.h"

#include <cmath>

namespace machine {

namespace {

// Converts between centre frequencies and channel numbers. A frequency is rounded to the nearest 5
// MHz step of its band and accepted only within a tolerance of that step; channel 14 lies off the
// grid, so it is handled apart in both directions.
constexpr double kBase24GHz = 2407.0;
constexpr double kChannel14Mhz = 2484.0;
constexpr unsigned kLastRegular24GHzChannel = 13;
constexpr unsigned kChannel14 = 14;
constexpr double kBase5GHz = 5000.0;
constexpr unsigned kFirst5GHzChannel = 1;
constexpr unsigned kLast5GHzChannel = 200;
constexpr double kSpacingMhz = 5.0;

// The margin scales with the centre: 20 ppm of 2412 MHz is about 0.048 MHz. At 0 ppm only an exact
// match passes.
bool Within(double mhz, double centre, double tolerancePpm) {
  return std::fabs(mhz - centre) <= centre * tolerancePpm * 1e-6;
}

std::optional<unsigned> OnGrid(double mhz, double base, unsigned first, unsigned last,
                               double tolerancePpm) {
  const double n = std::round((mhz - base) / kSpacingMhz);
  // Checked while n is still a double, so a negative step never reaches the unsigned cast.
  if (n < first || n > last) return std::nullopt;
  if (!Within(mhz, base + n * kSpacingMhz, tolerancePpm)) return std::nullopt;
  return static_cast<unsigned>(n);
}

}  // namespace

std::optional<unsigned> Channel24GHzAt(double mhz, double tolerancePpm) {
  if (Within(mhz, kChannel14Mhz, tolerancePpm)) return kChannel14;
  return OnGrid(mhz, kBase24GHz, 1, kLastRegular24GHzChannel, tolerancePpm);
}

std::optional<unsigned> Channel5GHzAt(double mhz, double tolerancePpm) {
  return OnGrid(mhz, kBase5GHz, kFirst5GHzChannel, kLast5GHzChannel, tolerancePpm);
}

std::optional<double> ChannelCentreFrequencyMhz(unsigned channel) {
  if (channel == kChannel14) return kChannel14Mhz;
  if (channel >= 1 && channel <= kLastRegular24GHzChannel) return kBase24GHz + kSpacingMhz * channel;
  // Numbers up to 14 were taken as 2.4 GHz above; 36 gives 5180 MHz.
  if (channel > kChannel14 && channel <= kLast5GHzChannel) return kBase5GHz + kSpacingMhz * channel;
  return std::nullopt;
}

}  // namespace machine
