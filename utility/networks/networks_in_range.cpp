// The networks in range the pages share; see networks_in_range.h.
#include "utility/networks/networks_in_range.h"

#include <utility>

#include "platform/win32/system/global_memory.h"

// Keeps one list behind m_lock: Publish replaces it, SetAdapterPresent only opens or shuts it, and
// Copy hands out chains of their own that outlive a later change.
void CNetworksInRange::Publish(std::vector<NetworkEntry> entries) {
  for (NetworkEntry& entry : entries) entry.pNext = nullptr;
  std::lock_guard<std::mutex> hold(m_lock);
  m_entries = std::move(entries);
}

void CNetworksInRange::SetAdapterPresent(bool present) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_bAdapterPresent = present;
}

int CNetworksInRange::Copy(NetworkEntry** out) const {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_bAdapterPresent || out == nullptr) return 0;
  NetworkEntry* first = nullptr;
  // Points at the pointer to fill next, the head first and then each node's pNext, so the first
  // node needs no special case.
  NetworkEntry** link = &first;
  int count = 0;
  for (const NetworkEntry& entry : m_entries) {
    auto* node = static_cast<NetworkEntry*>(GlobalAlloc(GPTR, sizeof(NetworkEntry)));
    if (node == nullptr) break;  // out of memory: the chain so far
    *node = entry;
    *link = node;
    link = &node->pNext;
    count++;
  }
  *out = first;
  return count;
}
