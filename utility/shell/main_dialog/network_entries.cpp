// Helpers over network entries; see network_entries.h.
#include "utility/shell/main_dialog/network_entries.h"

#include <cstring>

#include "platform/win32/system/global_memory.h"

std::string SsidOf(const NetworkEntry& entry) {
  return std::string(entry.szSsid, strnlen(entry.szSsid, sizeof entry.szSsid - 1));
}

void FreeNetworkChain(NetworkEntry* first) {
  while (first != nullptr) {
    // The link is read before the node is freed, since it lies inside that node; a null chain
    // frees nothing.
    NetworkEntry* next = first->pNext;
    GlobalFree(first);
    first = next;
  }
}
