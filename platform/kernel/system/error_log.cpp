// The system event log as NdisWriteErrorLogEntry fills it.
#include <cstdarg>
#include <mutex>

#include "platform/kernel/internal.h"
#include "platform/kernel/miniport/miniport_host.h"

namespace kernel {

namespace {
// Keeps one process-wide list of error records, appended to by driver calls and copied or cleared
// through the kernel functions, with one mutex guarding it all.
struct LogState {
  std::mutex mutex;
  std::vector<ErrorLogRecord> records;
};
LogState& Log() {
  static LogState* state = new LogState;
  return *state;
}
}  // namespace

std::vector<ErrorLogRecord> ErrorLog() {
  // Held until the returned copy is made, so a concurrent write cannot change the list halfway.
  std::lock_guard<std::mutex> lock(Log().mutex);
  return Log().records;
}

namespace detail {
void ResetErrorLog() {
  std::lock_guard<std::mutex> lock(Log().mutex);
  Log().records.clear();
}
}  // namespace detail

}  // namespace kernel

void NdisWriteErrorLogEntry(NDIS_HANDLE ndisAdapterHandle, NDIS_ERROR_CODE errorCode,
                            ULONG numberOfErrorValues, ...) {
  kernel::detail::CheckCallLevel("NdisWriteErrorLogEntry");
  if (kernel::detail::RefuseHaltedAdapter(ndisAdapterHandle, "NdisWriteErrorLogEntry")) return;
  kernel::ErrorLogRecord record{ndisAdapterHandle, errorCode, {}};
  va_list values;
  va_start(values, numberOfErrorValues);
  // Each extra argument must really be a ULONG and the count must match, since va_arg cannot check
  // either.
  for (ULONG i = 0; i < numberOfErrorValues; ++i) record.Values.push_back(va_arg(values, ULONG));
  va_end(values);
  // The record is complete by now, so the lock covers just the append.
  std::lock_guard<std::mutex> lock(kernel::Log().mutex);
  kernel::Log().records.push_back(std::move(record));
}
