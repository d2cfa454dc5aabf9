// The one accessor through which the air learns where a card's RF chip is
// tuned: the centre frequency its synthesizer words program
// (RfModel::CentreFrequencyMhz, read through RfModel::View) in whole MHz,
// or nothing when they name no frequency or one more than 25 ppm off a
// whole MHz (such a card is neither heard nor hears).
#pragma once

#include <optional>

namespace machine {
class RfModel;
struct RfView;
}

namespace machine::air {

std::optional<unsigned> TunedCentreMhz(const RfModel& rf);
// The same of a view already taken (with the power state of the same instant).
std::optional<unsigned> TunedCentreMhz(const RfView& view);

}  // namespace machine::air
