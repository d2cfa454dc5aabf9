// The networks in range that the main dialog's pages share: the status
// page's list as it last showed it (one entry per SSID unless every BSS is
// shown, in the list's sort order), given out only while the adapter is
// present. The status page publishes it; the profile page, the tray menu
// and the automatic connection take copies of it without going through the
// main dialog. The status page's scan worker may clear it while the GUI
// thread copies it, so the list is guarded.
#pragma once

#include <mutex>
#include <vector>

#include "adapterlib/client/client_api.h"

class CNetworksInRange {
 public:
  // Replaces the list; the entries' pNext is not used.
  void Publish(std::vector<NetworkEntry> entries);
  // The adapter arrived or went; while it is away no copy is given.
  void SetAdapterPresent(bool present);
  // The list as a chain of zero-filled NetworkEntry copies, each allocated
  // with GlobalAlloc and linked through pNext (null in the last); the caller
  // frees every node with GlobalFree. Returns the number of nodes; with an
  // empty list 0 and a null chain; without an adapter (or a null `out`) 0
  // and `out` untouched. Out of memory, the chain made so far.
  int Copy(NetworkEntry** out) const;

 private:
  mutable std::mutex m_lock;
  std::vector<NetworkEntry> m_entries;
  bool m_bAdapterPresent = false;
};
