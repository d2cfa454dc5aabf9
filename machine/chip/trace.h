// Trace points of the machine: what a device saw that the hardware would
// not have done as asked (an undefined register, a protected write outside
// the unlock window, a paged register on the wrong page, an access the card
// could not answer). Devices record events here instead of printing; tests
// and the host read them back.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string_view>
#include <vector>

namespace machine {

enum class TraceKind : uint8_t {
  kUndefinedRegister,  // no register at this offset on any page
  kWrongPage,          // a register exists at this offset, but on the other page
  kProtectedWrite,     // write to a write-protected register while locked
  kBadWidth,           // an access width other than 1, 2 or 4 bytes
  kOutsideWindow,      // a port or memory offset outside the assigned window
  kDecodeDisabled,     // I/O or memory access while its command bit is clear
  kLowPowerAccess,     // register access while the function is not in D0
  kShortConfigRead,    // an injected short configuration read happened
};

std::string_view TraceKindName(TraceKind kind);

struct TraceEvent {
  TraceKind kind;
  uint32_t offset;  // register offset, port offset or configuration offset
  unsigned width;   // bytes of the access
  uint32_t value;   // value written, or bytes transferred for kShortConfigRead
  bool write;
};

// Shared by the parts of one card; safe to record from any thread. It
// keeps the latest kMaxEvents events (a machine that runs for hours stays
// bounded) and counts every event of each kind.
class Trace {
 public:
  static constexpr size_t kMaxEvents = 4096;

  void Record(const TraceEvent& event);
  std::vector<TraceEvent> Events() const;  // oldest first
  size_t Count(TraceKind kind) const;      // all recorded, kept or not
  void Clear();

 private:
  static constexpr size_t kKinds = size_t(TraceKind::kShortConfigRead) + 1;
  mutable std::mutex mutex_;
  std::deque<TraceEvent> events_;
  std::array<size_t, kKinds> counts_{};
};

}  // namespace machine
