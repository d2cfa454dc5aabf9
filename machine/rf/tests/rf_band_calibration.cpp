// The dual-band chip's calibration sequence of the tests (see
// rf_band_calibration.h).
#include "machine/rf/tests/rf_band_calibration.h"

namespace machine::testing {

namespace {

// Adds the 16-bit halves of the words, folds carries back into the low half until none is left,
// and inverts the result. For the single word 0xFFFF0002 the sum 0x10001 folds to 0x0002 and the
// check is 0xFFFD.
uint16_t OnesComplementCheck(const uint32_t* words, size_t count) {
  uint32_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum += (words[i] >> 16) + (words[i] & 0xFFFF);
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum & 0xFFFF);
}

}  // namespace

CalibrationFrame MakeCalibrationFrame(RfBand band, unsigned kind, unsigned index, uint32_t seed) {
  CalibrationFrame f{};
  const uint32_t code = band == RfBand::k5GHz ? 5 : 2;
  // Band 5 GHz, kind 1, index 3 gives 0xCA510003; the mask keeps the index within 0-63.
  f[0] = 0xCA000000u | code << 20 | kind << 16 | (index & 0x3F);
  uint32_t x = seed * 2654435761u + index;
  for (size_t i = 1; i < 9; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    f[i] = x;
  }
  // Has to come last, since the check covers words 0-8 as finally set.
  f[9] = static_cast<uint32_t>(OnesComplementCheck(f.data(), 9)) << 16 | 0x0C;
  return f;
}

// Yields 322 steps, five per entry and two at the end. The fault tests find steps by these
// positions, so adding or reordering one here shifts what they spoil.
std::vector<CalibrationStep> BandCalibration(RfBand band) {
  std::vector<CalibrationStep> steps;
  const auto write = [&](unsigned reg, uint32_t value) { steps.push_back({false, {}, reg, value}); };
  for (unsigned i = 0; i < 64; ++i) {
    steps.push_back({true, MakeCalibrationFrame(band, 1, i, 7 + i), 0, 0});
    write(4, 0xE00 + i);  // a verify: no load
    write(4, 0xC00 + i);  // the load keeps the entry
    write(4, 0xC00 + i);  // a repeated load
    write(4, 0x800 + i);
  }
  steps.push_back({true, MakeCalibrationFrame(band, 2, 0, 99), 0, 0});
  write(1, band == RfBand::k5GHz ? 0x466 : 0x066);
  return steps;
}

void RunCalibration(RfTestHost& host, const std::vector<CalibrationStep>& steps, uint32_t revision) {
  for (const CalibrationStep& s : steps) {
    if (s.frame) {
      host.ScriptBlock(s.words);
    } else {
      host.WriteRfRegister(revision, s.reg, s.value);
    }
  }
}

}  // namespace machine::testing
