#include "machine/air/medium/rf_tuning.h"

#include <cmath>

#include "machine/rf/rf_model.h"

namespace machine::air {

namespace {
// The transmit centre frequency tolerance of the 802.11 DSSS and ERP PHYs.
constexpr double kTolerancePpm = 25.0;
}  // namespace

std::optional<unsigned> TunedCentreMhz(const RfModel& rf) { return TunedCentreMhz(rf.View()); }

std::optional<unsigned> TunedCentreMhz(const RfView& view) {
  const std::optional<double> mhz = view.centreMhz;
  if (!mhz || *mhz <= 0) return std::nullopt;
  const double whole = std::round(*mhz);
  if (std::fabs(*mhz - whole) > *mhz * kTolerancePpm * 1e-6) return std::nullopt;
  return static_cast<unsigned>(whole);
}

}  // namespace machine::air
