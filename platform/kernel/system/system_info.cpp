// The system facts NDIS reports to miniports, set by the host.
#include <atomic>

#include "platform/kernel/ndis/ndis_system.h"
#include "platform/kernel/system/system_control.h"

namespace kernel {
namespace {
std::atomic<unsigned> gProcessors{1};
}  // namespace

void SetProcessorCount(unsigned count) { gProcessors = count == 0 ? 1 : count; }
unsigned ProcessorCount() { return gProcessors; }

}  // namespace kernel

CCHAR NdisSystemProcessorCount() { return static_cast<CCHAR>(kernel::ProcessorCount()); }
