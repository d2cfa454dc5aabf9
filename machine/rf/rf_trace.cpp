// Names of the RF serial port's faults, for reports.
#include "machine/rf/rf_trace.h"

namespace machine {

// Maps a fault to fixed text for reports. The views point at string literals, so callers may keep
// them without owning anything. The switch has no default, which lets a compiler warn when a new
// enumerator lacks a name.
std::string_view RfFaultName(RfFault fault) {
  switch (fault) {
    case RfFault::kBitCount: return "frame length fits no word";
    case RfFault::kNoWordFormat: return "chip takes no bit-banged words";
    case RfFault::kUnknownRegister: return "no such register";
    case RfFault::kMalformedShifterWord: return "malformed shifter word";
    case RfFault::kNoReadPort: return "chip cannot be read";
    case RfFault::kReadAddressBits: return "read address of the wrong length";
    case RfFault::kDataLineContention: return "host drove data during a read";
    case RfFault::kCalibrationFrame: return "block is no calibration frame";
    case RfFault::kCalibrationOrder: return "calibration frame or load out of order";
  }
  // Reached only by a value outside the enumerators.
  return "unknown fault";
}

}  // namespace machine
