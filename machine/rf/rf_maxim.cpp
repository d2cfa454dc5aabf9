// Maxim RF chip (type 4). It is reached through the hardware shifter alone;
// its power follows the power-down lines and its TX power sits in the
// baseband. No synthesizer words are known for it, so it never counts as
// tuned.
#include "machine/rf/rf_chip_models.h"

namespace machine {

namespace {

class MaximModel final : public RfModel {
 public:
  MaximModel() : RfModel(board_data::RfMaxim, kShifterOnlyWordFormat) {}

  std::optional<unsigned> TunedChannel() const override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<RfModel> CreateMaximModel() { return std::make_unique<MaximModel>(); }

}  // namespace machine
