// The level check of the NDIS calls; the rules are in call_levels.h.
#include <string>

#include "platform/kernel/checking.h"
#include "platform/kernel/execution.h"
#include "platform/kernel/internal.h"

namespace kernel::detail {

namespace {

// Any level other than passive or dispatch reads as device level.
const char* LevelText(KIRQL level) {
  if (level == PASSIVE_LEVEL) return "passive level";
  if (level == DISPATCH_LEVEL) return "dispatch level";
  return "device level";
}

}  // namespace

// The row needs no null check: CallName is built at compile time, and a name without a row does
// not compile.
void CheckCallLevel(CallName name) {
  const CallLevel& row = *name.row;
  const char* call = row.call;
  // Comes before the early return, so a completion or indication made at a permitted level still
  // gets the lock check.
  if (row.rule == Rule::Callback) CheckNoLockHeld(call);
  KIRQL level = CurrentIrql();
  if (level <= row.highest) return;
  switch (row.rule) {
    case Rule::Wait:
      ReportViolation(ViolationKind::WaitAtDispatch, std::string(call) + " at " + LevelText(level));
      return;
    case Rule::Callback:
      // Every Callback row allows up to dispatch level, so only a higher level gets here.
      ReportViolation(ViolationKind::CallbackAtDeviceLevel,
                      std::string(call) + (InSynchronizeRoutine() ? " inside a synchronise routine"
                                                                   : " at device level"));
      return;
    case Rule::Plain:
      // NdisOpenConfiguration at dispatch level gives "NdisOpenConfiguration at dispatch level,
      // passive level only".
      ReportViolation(ViolationKind::WrongIrql,
                      std::string(call) + " at " + LevelText(level) +
                          (row.highest == PASSIVE_LEVEL ? ", passive level only"
                                                        : ", at most dispatch level"));
      return;
  }
}

}  // namespace kernel::detail
