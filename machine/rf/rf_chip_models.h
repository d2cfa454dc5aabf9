// Constructors of the RF chip models, one per RF chip type, each defined in
// the model's own file; the factory picks among them.
#pragma once

#include <memory>

#include "machine/rf/rf_model.h"

namespace machine {

std::unique_ptr<RfModel> CreateRfType1Model();
std::unique_ptr<RfModel> CreateRfmdModel();
std::unique_ptr<RfModel> CreatePhilipsModel();
std::unique_ptr<RfModel> CreateMaximModel();
std::unique_ptr<RfModel> CreateGctModel();
std::unique_ptr<RfModel> CreateRfmd2Model();
std::unique_ptr<RfModel> CreateMaxim2822Model();
std::unique_ptr<RfModel> CreateMaxim2825Model();
std::unique_ptr<RfModel> CreateZpx6B01Model();
std::unique_ptr<RfModel> CreateZpx6B02Model();
std::unique_ptr<RfModel> CreateZpx6B01v2Model();

}  // namespace machine
