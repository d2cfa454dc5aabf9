// The dual-band RF chip's band calibration as a host writes it, built here
// from the chip's calibration rules with this test's own values: 64
// gain-entry frames of ten words, each kept by its load command on
// register 4, the band set-up frame and the band latch of register 1. A
// step can be spoiled to show what the chip does with a faulty sequence.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/rf/rf_model.h"
#include "machine/rf/tests/rf_test_host.h"

namespace machine::testing {

using CalibrationFrame = std::array<uint32_t, 10>;

// A frame of the band (2.4 or 5 GHz), kind (1 gain entry, 2 band set-up)
// and index, with values from `seed`, its check and its commit marks.
CalibrationFrame MakeCalibrationFrame(RfBand band, unsigned kind, unsigned index, uint32_t seed);

// One step of a calibration: a frame, or a register write.
struct CalibrationStep {
  bool frame;
  CalibrationFrame words;
  unsigned reg;
  uint32_t value;
};

// The whole calibration of `band`, ending in its band latch.
std::vector<CalibrationStep> BandCalibration(RfBand band);

// Runs the steps through the host as the driver would (register writes
// bit-banged on the revision).
void RunCalibration(RfTestHost& host, const std::vector<CalibrationStep>& steps,
                    uint32_t revision = kRevision1_200);

}  // namespace machine::testing
