// The chip's time on the machine's one clock: the TSF (microseconds of the
// kernel clock plus the chip's TSF offset; the chip reads its low 32 bits
// at 0x18) and the timer
// compare register, which raises interrupt status bit 14 when the TSF
// reaches the value written to it (a compare of 0 is off).
#pragma once

#include <cstdint>
#include <memory>

namespace machine {

class AdapterCard;

class ChipTimer {
 public:
  // Drives the card's TSF and compare from now on, until destroyed.
  explicit ChipTimer(AdapterCard& card);
  ~ChipTimer();
  ChipTimer(const ChipTimer&) = delete;
  ChipTimer& operator=(const ChipTimer&) = delete;

  // The machine clock in microseconds (the TSF of a chip whose offset is 0).
  static uint64_t Tsf();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace machine
