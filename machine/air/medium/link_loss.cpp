// The loss model of link_loss.h.
#include "machine/air/medium/link_loss.h"

#include <cmath>

namespace machine::air {

namespace {

struct RateSnr {
  unsigned rate;
  double snrDb;
};
// DSSS/CCK first, then OFDM, each faster rate needing more.
constexpr RateSnr kRequired[] = {{2, 4.0},   {4, 6.0},   {11, 8.0},  {22, 10.0}, {12, 6.0},  {18, 8.0},
                                 {24, 10.0}, {36, 13.0}, {48, 16.0}, {72, 20.0}, {96, 24.0}, {108, 26.0}};
constexpr double kStepPerDb = 2.0;

}  // namespace

std::optional<double> RequiredSnrDb(unsigned rate) {
  for (const RateSnr& r : kRequired) {
    if (r.rate == rate) return r.snrDb;
  }
  return std::nullopt;
}

double RateLossShare(unsigned rate, int signalDbm, int noiseFloorDbm) {
  const std::optional<double> required = RequiredSnrDb(rate);
  // A rate missing from the table is lost at any signal.
  if (!required) return 1.0;
  // Rate 22 needs 10 dB: a signal of -84 over a floor of -95 is 11 dB, a margin of 1, and loses 1
  // / (1 + e^2), about 12%. At a margin of -1 it loses about 88%.
  const double margin = static_cast<double>(signalDbm - noiseFloorDbm) - *required;
  return 1.0 / (1.0 + std::exp(kStepPerDb * margin));
}

}  // namespace machine::air
