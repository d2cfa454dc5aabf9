// The chip maker's single-band RF chip, second version (type 11). It differs
// from the first in what reads return:
//   - while register 0 holds 0x1B7, registers 8 and 9 read as the chip's
//     identification, 0x588 and 0x700 (the first version reads back what
//     was written);
//   - bit 7 of register 6 reads as the calibration-done status, which the
//     host of the machine sets (clear at power-on); the other bits read as
//     written.
#pragma once

#include "machine/rf/rf_zpx_single_band.h"

namespace machine {

class Zpx6B01v2Model final : public ZpxSingleBandModel {
 public:
  Zpx6B01v2Model();

  void SetCalibrationDone(bool done) { calibrationDone_ = done; }

 protected:
  uint32_t ReadValue(unsigned reg) const override;
  void ResetChip() override { calibrationDone_ = false; }

 private:
  bool calibrationDone_ = false;
};

}  // namespace machine
