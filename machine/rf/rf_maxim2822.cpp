// Maxim MAX2822 RF chip (type 7). Nothing programs its registers: it is
// reached through the hardware shifter alone, its power follows the
// power-down lines, and no synthesizer words are known for it, so it never
// counts as tuned.
#include "machine/rf/rf_chip_models.h"

namespace machine {

namespace {

class Maxim2822Model final : public RfModel {
 public:
  Maxim2822Model() : RfModel(board_data::RfMaxim2822, kShifterOnlyWordFormat) {}

  std::optional<unsigned> TunedChannel() const override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<RfModel> CreateMaxim2822Model() { return std::make_unique<Maxim2822Model>(); }

}  // namespace machine
