// The lines of the RF chip's serial port as they appear in the chip's RF pin
// registers: the output, output-enable and software-select registers carry
// one bit per line in the same position; the input register carries the
// RF chip's serial data line.
#pragma once

#include <cstdint>

namespace machine::rf_pins {

// Output, enable and select registers.
constexpr uint16_t kData = 1u << 0;        // serial data from the host
constexpr uint16_t kClock = 1u << 1;       // serial clock
constexpr uint16_t kLatch = 1u << 2;       // latch / enable: low while a word is shifted
constexpr uint16_t kTurnaround = 1u << 3;  // raised mid-frame: the RF chip drives data

// Input register.
constexpr uint16_t kInputData = 1u << 1;   // serial data from the RF chip

}  // namespace machine::rf_pins
