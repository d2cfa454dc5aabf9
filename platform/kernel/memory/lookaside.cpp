// Lookaside lists over tagged non-paged memory, with the checks of checking
// mode: a list deleted while blocks are out, a block given to a list that
// is not initialised.
#include <cstdio>

#include "platform/kernel/execution/checking.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/ndis/ndis_lookaside.h"
#include "platform/kernel/ndis/ndis_memory.h"
#include "platform/kernel/ndis/ndis_status.h"
#include "platform/kernel/ndis/ndis_sync.h"

namespace {
// Hands out blocks of one size and tag, through the list's own callbacks where it has them and
// otherwise through the tagged memory calls. Nothing is cached: every successful allocate or free
// goes straight through. A list must be initialised first, which writes the marker the other three
// calls test; deleting clears it. Outstanding links the calls, since allocating raises it, freeing
// lowers it and deleting expects it to be zero.
constexpr ULONG kListInitialised = 0x4C6B6173;  // marks an initialised list

void ReportUninitialised(const char* call, const void* list) {
  char text[80];
  std::snprintf(text, sizeof text, "%s on uninitialised lookaside list %p", call, list);
  kernel::ReportViolation(kernel::ViolationKind::BadFree, text);
}
}  // namespace

void NdisInitializeNPagedLookasideList(PNPAGED_LOOKASIDE_LIST lookaside, PALLOCATE_FUNCTION allocate,
                                       PFREE_FUNCTION free, ULONG flags, ULONG size, ULONG tag,
                                       USHORT depth) {
  kernel::detail::CheckCallLevel("NdisInitializeNPagedLookasideList");
  lookaside->Allocate = allocate;
  lookaside->Free = free;
  lookaside->Size = size;
  lookaside->Tag = tag;
  lookaside->Depth = depth;
  lookaside->Outstanding = 0;
  lookaside->Initialised = kListInitialised;
}

PVOID NdisAllocateFromNPagedLookasideList(PNPAGED_LOOKASIDE_LIST lookaside) {
  kernel::detail::CheckCallLevel("NdisAllocateFromNPagedLookasideList");
  if (lookaside->Initialised != kListInitialised) {
    ReportUninitialised("NdisAllocateFromNPagedLookasideList", lookaside);
    return nullptr;
  }
  PVOID block = nullptr;
  if (lookaside->Allocate != nullptr) {
    block = lookaside->Allocate(0, lookaside->Size, lookaside->Tag);
  } else if (NdisAllocateMemoryWithTag(&block, lookaside->Size, lookaside->Tag) !=
             NDIS_STATUS_SUCCESS) {
    block = nullptr;
  }
  // Only a block really handed out is counted: three requests with one refused leave 2, so a
  // failed allocation cannot look like a leak when the list is deleted.
  if (block != nullptr) NdisInterlockedIncrement(&lookaside->Outstanding);
  return block;
}

void NdisFreeToNPagedLookasideList(PNPAGED_LOOKASIDE_LIST lookaside, PVOID entry) {
  kernel::detail::CheckCallLevel("NdisFreeToNPagedLookasideList");
  if (lookaside->Initialised != kListInitialised) {
    ReportUninitialised("NdisFreeToNPagedLookasideList", lookaside);
    return;
  }
  NdisInterlockedDecrement(&lookaside->Outstanding);
  if (lookaside->Free != nullptr) {
    lookaside->Free(entry);
  } else {
    NdisFreeMemory(entry, lookaside->Size, 0);
  }
}

void NdisDeleteNPagedLookasideList(PNPAGED_LOOKASIDE_LIST lookaside) {
  kernel::detail::CheckCallLevel("NdisDeleteNPagedLookasideList");
  if (lookaside->Initialised != kListInitialised) {
    ReportUninitialised("NdisDeleteNPagedLookasideList", lookaside);
    return;
  }
  // A non-zero count is reported but does not stop the deletion. The marker is still cleared, so a
  // late free to this list ends at the marker check.
  if (lookaside->Outstanding != 0) {
    char text[80];
    std::snprintf(text, sizeof text, "lookaside list %p deleted with %d blocks out",
                  static_cast<const void*>(lookaside), lookaside->Outstanding);
    kernel::ReportViolation(kernel::ViolationKind::PoolInUse, text);
  }
  // Later calls on this list are reported as uninitialised until it is set up again.
  lookaside->Initialised = 0;
}
