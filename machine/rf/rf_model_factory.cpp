// The RF chip model for an RF chip type.
#include "machine/rf/rf_model_factory.h"

#include "machine/rf/rf_chip_models.h"

namespace machine {

// Maps a chip type to a newly built model owned by the caller. The switch has no default, so an
// unlisted value falls through to nullptr and callers must check for it; a new chip type needs its
// own case here.
std::unique_ptr<RfModel> CreateRfModel(RfChipType type) {
  using namespace board_data;
  switch (type) {
    case RfType1: return CreateRfType1Model();
    case RfRfmd: return CreateRfmdModel();
    case RfPhilips: return CreatePhilipsModel();
    case RfMaxim: return CreateMaximModel();
    case RfGct: return CreateGctModel();
    case RfRfmd2: return CreateRfmd2Model();
    case RfMaxim2822: return CreateMaxim2822Model();
    case RfMaxim2825: return CreateMaxim2825Model();
    case RfZpx6B01: return CreateZpx6B01Model();
    case RfZpx6B02: return CreateZpx6B02Model();
    case RfZpx6B01v2: return CreateZpx6B01v2Model();
  }
  return nullptr;
}

}  // namespace machine
