/*
 * Gives the centre frequency of the channel the RF model is tuned to, or nothing without one.
 */
#include "machine/air/rf_tuning.h"

#include "machine/air/medium.h"
#include "machine/rf/rf_model.h"

namespace machine::air {

std::optional<unsigned> TunedCentreMhz(const RfModel& rf) {
  const std::optional<unsigned> channel = rf.TunedChannel();
  if (!channel) return std::nullopt;
  return ChannelCentreMhz(*channel);
}

}  // namespace machine::air
