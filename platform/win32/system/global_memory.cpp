// Fixed global memory blocks with a table of the live ones; see global_memory.h.
#include "platform/win32/system/global_memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

struct BlockTable {
  std::mutex mutex;
  std::unordered_map<void*, SIZE_T> sizes;
};

BlockTable& blocks() {
  // Allocated once and never deleted, so that static destructors and exit handlers can still free
  // their blocks through the table.
  static BlockTable* table = new BlockTable;
  return *table;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (flags & GMEM_MOVEABLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A zero-byte block still has an address of its own.
  const SIZE_T stored = bytes == 0 ? 1 : bytes;
  void* block = (flags & GMEM_ZEROINIT) ? std::calloc(1, stored) : std::malloc(stored);
  if (block == nullptr) {
    SetLastError(static_cast<DWORD>(ERROR_OUTOFMEMORY));
    return nullptr;
  }
  BlockTable& table = blocks();
  std::lock_guard lock(table.mutex);
  // The table keeps the size asked for, not the one stored: GlobalAlloc(GPTR, 0) takes one byte
  // from the heap, yet GlobalSize answers 0 for it.
  table.sizes[block] = bytes;
  return block;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  if (mem == nullptr) return nullptr;
  BlockTable& table = blocks();
  {
    std::lock_guard lock(table.mutex);
    // The entry goes before the memory does. Once std::free has run, another thread's GlobalAlloc
    // may get the same address, and erasing after that would drop the entry of the new block.
    if (table.sizes.erase(mem) == 0) {
      SetLastError(static_cast<DWORD>(ERROR_INVALID_HANDLE));
      return mem;
    }
  }
  std::free(mem);
  return nullptr;
}

SIZE_T GlobalSize(HGLOBAL mem) {
  BlockTable& table = blocks();
  std::lock_guard lock(table.mutex);
  auto it = table.sizes.find(mem);
  if (it == table.sizes.end()) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    return 0;
  }
  return it->second;
}

namespace win32 {

size_t LiveGlobalBlocks() {
  BlockTable& table = blocks();
  std::lock_guard lock(table.mutex);
  return table.sizes.size();
}

}  // namespace win32
