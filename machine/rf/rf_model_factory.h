// The RF chip model for an RF chip type.
//
// What each model derives from its registers:
//   type                  tuned channel from              power from            TX power
//   1                     reg 2 divider + 374 MHz          lines                 -
//   2  RFMD               reg 4 + 374 MHz                  reg 2, lines          -
//   3  Philips            reg 0 divider (250 kHz)          reg 4, lines          reg 7
//   4  Maxim              regs 3, 4 divider (16 MHz)       lines                 -
//   5  GCT                reg 11 while reg 7 runs          reg 0, lines          reg 6 on load
//   6  RFMD2              regs 5, 6 (maker's table)        lines                 reg 9
//   7  MAX2822            -                                lines                 -
//   8  MAX2825            regs 3, 4 synthesizer, reg 5     lines                 -
//   9, 11  single-band    reg 7                            reg 4, lines          -
//   10 dual-band          regs 5-8                         reg 1, lines          -
// "lines" are the power-down lines; "-" for TX power means the MAC chip's
// gain registers hold it.
#pragma once

#include <memory>

#include "machine/rf/rf_model.h"

namespace machine {

// A model in its power-on state, or nullptr for a value that names no RF
// chip type (0 and 12-15 of the EEPROM's four bits).
std::unique_ptr<RfModel> CreateRfModel(RfChipType type);

}  // namespace machine
