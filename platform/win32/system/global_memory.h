// GlobalAlloc and GlobalFree: blocks of memory that one part of a program
// allocates and hands to another, which frees them.
//
// Blocks are fixed: the handle is the block's address (GMEM_MOVEABLE is
// refused with ERROR_INVALID_PARAMETER, as nothing here would lock or move
// it). The layer keeps every live block with its size, so GlobalSize
// answers and a handle that is not a live block, or one freed already, is
// refused by GlobalFree (ERROR_INVALID_HANDLE) instead of corrupting the heap.
#pragma once

#include "platform/win32/base/win_types.h"

typedef HANDLE HGLOBAL;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A block of `bytes` (zero-filled with GMEM_ZEROINIT); nullptr on failure.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// nullptr when the block was freed; the handle itself when it is not a live block.
HGLOBAL GlobalFree(HGLOBAL mem);
// The size the block was allocated with; 0 (ERROR_INVALID_HANDLE) for no live block.
SIZE_T GlobalSize(HGLOBAL mem);

namespace win32 {

// The number of blocks allocated and not yet freed in this process.
size_t LiveGlobalBlocks();

}  // namespace win32
