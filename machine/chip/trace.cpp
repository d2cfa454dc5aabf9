// Recording and reading back the machine's trace points.
#include "machine/chip/trace.h"

namespace machine {

// Names trace kinds and keeps a bounded log of events beside unbounded totals per kind. Each Trace
// method takes the same mutex, so one call is consistent, but separate Events and Count calls may
// straddle a Record.
std::string_view TraceKindName(TraceKind kind) {
  switch (kind) {
    case TraceKind::kUndefinedRegister: return "undefined register";
    case TraceKind::kWrongPage: return "register on the other page";
    case TraceKind::kProtectedWrite: return "protected write while locked";
    case TraceKind::kBadWidth: return "bad access width";
    case TraceKind::kOutsideWindow: return "outside the window";
    case TraceKind::kDecodeDisabled: return "decode disabled";
    case TraceKind::kLowPowerAccess: return "access in a low-power state";
    case TraceKind::kShortConfigRead: return "short configuration read";
  }
  return "?";
}

void Trace::Record(const TraceEvent& event) {
  std::lock_guard lock(mutex_);
  // Dropping the front first keeps the size at kMaxEvents; the total below still grows.
  if (events_.size() == kMaxEvents) events_.pop_front();
  events_.push_back(event);
  // kKinds is sized from kShortConfigRead, so a kind added after it needs that constant changed.
  ++counts_[size_t(event.kind)];
}

std::vector<TraceEvent> Trace::Events() const {
  std::lock_guard lock(mutex_);
  return {events_.begin(), events_.end()};
}

size_t Trace::Count(TraceKind kind) const {
  std::lock_guard lock(mutex_);
  return counts_[size_t(kind)];
}

void Trace::Clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
  counts_.fill(0);
}

}  // namespace machine
