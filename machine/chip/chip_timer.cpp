// The TSF read from the kernel clock and the compare match scheduled on it.
#include "machine/chip/chip_timer.h"

#include <mutex>

#include "machine/card/adapter_card.h"
#include "machine/chip/chip_registers.h"
#include "platform/kernel/clock/clock.h"

namespace machine {

struct ChipTimer::State {
  explicit State(AdapterCard& c) : card(c) {}
  AdapterCard& card;
  std::mutex mutex;
  uint64_t scheduled = 0;  // the clock's id of the pending match, or 0
};

uint64_t ChipTimer::Tsf() { return kernel::Clock::Get().Now() / kernel::Clock::kMicrosecond; }

ChipTimer::ChipTimer(AdapterCard& card) : state_(std::make_shared<State>(card)) {
  std::weak_ptr<State> weak = state_;
  ChipModel* chip = &card.Chip();
  card.Chip().SetTsfSource([chip] { return chip->TsfAt(Tsf()); });
  card.Chip().SetTimerCompareListener([weak](uint32_t compare) {
    std::shared_ptr<State> state = weak.lock();
    if (!state) return;
    kernel::Clock& clock = kernel::Clock::Get();
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->scheduled != 0) clock.Cancel(state->scheduled);
    state->scheduled = 0;
    if (compare == 0) return;
    // The next instant the chip's TSF's low 32 bits equal the compare value.
    const uint64_t now = Tsf();
    const uint32_t ahead = compare - static_cast<uint32_t>(state->card.Chip().TsfAt(now));
    const kernel::Clock::Time when = (now + ahead) * kernel::Clock::kMicrosecond;
    state->scheduled = clock.ScheduleAt(when, [weak] {
      std::shared_ptr<State> s = weak.lock();
      if (!s) return;
      {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->scheduled = 0;
      }
      s->card.RaiseInterrupt(chip::kInterruptTimerCompare);
    });
  });
}

ChipTimer::~ChipTimer() {
  state_->card.Chip().SetTsfSource(nullptr);
  state_->card.Chip().SetTimerCompareListener(nullptr);
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->scheduled != 0) kernel::Clock::Get().Cancel(state_->scheduled);
}

}  // namespace machine
