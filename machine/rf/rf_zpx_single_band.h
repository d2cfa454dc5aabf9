// What the chip maker's two single-band (2.4 GHz) RF chips share: 16 registers
// of 12 bits written in 16-bit words on both clock edges and read back with
// a 5-bit address, the channel word in register 7 and the power word in
// register 4. The two versions differ in what some reads return.
#pragma once

#include "machine/rf/rf_model.h"

namespace machine {

class ZpxSingleBandModel : public RfModel {
 public:
  std::optional<unsigned> TunedChannel() const override;

 protected:
  explicit ZpxSingleBandModel(RfChipType type);

  std::optional<RfPower> RegisterPowerState() const override;
};

}  // namespace machine
