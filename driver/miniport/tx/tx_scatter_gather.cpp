// The transmit path's test of a packet's scatter-gather list: elements
// shorter than the chip takes directly make the packet go through a
// coalesce buffer.
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/shared_memory.h"

namespace {
// The shortest element the chip fetches directly.
constexpr ULONG kMinimumDirectElement = 5;
}  // namespace

BOOLEAN MpCheckScatterGatherList(AdapterContext* Adapter, PSCATTER_GATHER_LIST List) {
  for (ULONG i = 0; i < List->NumberOfElements; ++i) {
    if (List->Elements[i].Length < kMinimumDirectElement) {
      Adapter->SgNeedsCopyCount += 1;
      return TRUE;
    }
  }
  Adapter->SgDirectCount += 1;
  return FALSE;
}
