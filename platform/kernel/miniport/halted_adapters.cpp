// The adapters whose halt has returned: what the halt left behind (armed
// timers, memory allocated for the adapter) is reported once, and an NDIS
// call made on such a handle afterwards (from a timer or work item the
// miniport did not stop) is reported and refused, as Driver Verifier stops
// a system for each of them.
#include <cstdio>
#include <mutex>
#include <set>

#include "platform/kernel/execution/checking.h"
#include "platform/kernel/internal.h"

namespace kernel::detail {

namespace {

struct HaltedState {
  std::mutex mutex;
  std::set<NDIS_HANDLE> halted;
};
HaltedState& Halted() {
  static HaltedState* state = new HaltedState;
  return *state;
}

}  // namespace

void AdapterHalted(NDIS_HANDLE adapter) {
  ReportTimersArmedFor(adapter);
  ReportMemoryAllocatedFor(adapter);
  std::lock_guard<std::mutex> lock(Halted().mutex);
  Halted().halted.insert(adapter);
}

void AdapterLives(NDIS_HANDLE adapter) {
  std::lock_guard<std::mutex> lock(Halted().mutex);
  Halted().halted.erase(adapter);
}

bool RefuseHaltedAdapter(NDIS_HANDLE adapter, const char* call) {
  {
    std::lock_guard<std::mutex> lock(Halted().mutex);
    if (adapter == nullptr || Halted().halted.count(adapter) == 0) return false;
  }
  char text[128];
  std::snprintf(text, sizeof text, "%s on the adapter %p after its HaltHandler returned", call, adapter);
  ReportViolation(ViolationKind::CallAfterHalt, text);
  return true;
}

void ResetHaltedAdapters() {
  std::lock_guard<std::mutex> lock(Halted().mutex);
  Halted().halted.clear();
}

}  // namespace kernel::detail
