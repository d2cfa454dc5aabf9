// The chip maker's single-band RF chip, second version: identification and
// calibration status on reads.
#include "machine/rf/rf_zpx6b01v2.h"

#include "machine/rf/rf_chip_models.h"

namespace machine {

namespace {

constexpr unsigned kRegMode = 0;
constexpr unsigned kRegCalibration = 6;
constexpr unsigned kRegIdentificationA = 8;
constexpr unsigned kRegIdentificationB = 9;
constexpr uint32_t kModeIdentify = 0x1B7;
constexpr uint32_t kIdentificationA = 0x588;
constexpr uint32_t kIdentificationB = 0x700;
constexpr uint32_t kCalibrationDoneBit = 1u << 7;

}  // namespace

Zpx6B01v2Model::Zpx6B01v2Model() : ZpxSingleBandModel(board_data::RfZpx6B01v2) {}

// Computes the answer at read time and leaves the stored registers untouched. The mode is compared
// as a whole value on each call, so once register 0 holds anything else, registers 8 and 9 read
// back their stored contents again.
uint32_t Zpx6B01v2Model::ReadValue(unsigned reg) const {
  const bool identify = Register(kRegMode) == kModeIdentify;
  if (identify && reg == kRegIdentificationA) return kIdentificationA;
  if (identify && reg == kRegIdentificationB) return kIdentificationB;
  if (reg == kRegCalibration) {
    // The stored bit 7 is masked out first, so a host write cannot fake the status: 0x0FF reads as
    // 0x07F until calibration is done.
    return (Register(reg) & ~kCalibrationDoneBit) | (calibrationDone_ ? kCalibrationDoneBit : 0);
  }
  return Register(reg);
}

std::unique_ptr<RfModel> CreateZpx6B01v2Model() { return std::make_unique<Zpx6B01v2Model>(); }

}  // namespace machine
