// The RF chip model for an RF chip type.
#pragma once

#include <memory>

#include "machine/rf/rf_model.h"

namespace machine {

// A model in its power-on state, or nullptr for a value that names no RF
// chip type (0 and 12-15 of the EEPROM's four bits).
std::unique_ptr<RfModel> CreateRfModel(RfChipType type);

}  // namespace machine
