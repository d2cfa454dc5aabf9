// The chip maker's single-band RF chip, first version (type 9): reads return
// the register file as written.
#include "machine/rf/rf_chip_models.h"
#include "machine/rf/rf_zpx_single_band.h"

namespace machine {

namespace {

class Zpx6B01Model final : public ZpxSingleBandModel {
 public:
  Zpx6B01Model() : ZpxSingleBandModel(board_data::RfZpx6B01) {}
};

}  // namespace

std::unique_ptr<RfModel> CreateZpx6B01Model() { return std::make_unique<Zpx6B01Model>(); }

}  // namespace machine
