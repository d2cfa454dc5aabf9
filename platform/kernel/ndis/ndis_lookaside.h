// Non-paged lookaside lists: fixed-size blocks taken and given back often.
// Blocks come from tagged non-paged memory (so the memory faults and the
// record of live blocks cover them) unless the list was given its own
// allocate and free routines.
#pragma once

#include <cstddef>

#include "platform/kernel/ndis/ndis_types.h"

using PALLOCATE_FUNCTION = PVOID (*)(int poolType, size_t numberOfBytes, ULONG tag);
using PFREE_FUNCTION = void (*)(PVOID buffer);

struct NPAGED_LOOKASIDE_LIST {
  PALLOCATE_FUNCTION Allocate;
  PFREE_FUNCTION Free;
  ULONG Size;
  ULONG Tag;
  USHORT Depth;
  LONG Outstanding;  // blocks taken and not given back
  ULONG Initialised;
};
using PNPAGED_LOOKASIDE_LIST = NPAGED_LOOKASIDE_LIST*;

void NdisInitializeNPagedLookasideList(PNPAGED_LOOKASIDE_LIST lookaside, PALLOCATE_FUNCTION allocate,
                                       PFREE_FUNCTION free, ULONG flags, ULONG size, ULONG tag,
                                       USHORT depth);
// Null when no block can be had.
PVOID NdisAllocateFromNPagedLookasideList(PNPAGED_LOOKASIDE_LIST lookaside);
void NdisFreeToNPagedLookasideList(PNPAGED_LOOKASIDE_LIST lookaside, PVOID entry);
// Every block must have been given back first.
void NdisDeleteNPagedLookasideList(PNPAGED_LOOKASIDE_LIST lookaside);
