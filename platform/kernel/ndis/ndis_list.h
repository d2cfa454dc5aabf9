// Doubly linked list heads and entries as NDIS code uses them. An empty list
// is a head pointing at itself (an all-zero head is not a valid list).
#pragma once

#include <cstddef>

struct LIST_ENTRY {
  LIST_ENTRY* Flink;
  LIST_ENTRY* Blink;
};
using PLIST_ENTRY = LIST_ENTRY*;

inline void InitializeListHead(PLIST_ENTRY head) { head->Flink = head->Blink = head; }
inline bool IsListEmpty(const LIST_ENTRY* head) { return head->Flink == head; }

inline void InsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry) {
  entry->Flink = head;
  entry->Blink = head->Blink;
  head->Blink->Flink = entry;
  head->Blink = entry;
}

inline void InsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry) {
  entry->Flink = head->Flink;
  entry->Blink = head;
  head->Flink->Blink = entry;
  head->Flink = entry;
}

// Unlinks the entry; true when the list is empty afterwards.
inline bool RemoveEntryList(PLIST_ENTRY entry) {
  PLIST_ENTRY before = entry->Blink;
  PLIST_ENTRY after = entry->Flink;
  before->Flink = after;
  after->Blink = before;
  entry->Flink = entry->Blink = entry;
  return before == after;
}

inline PLIST_ENTRY RemoveHeadList(PLIST_ENTRY head) {
  PLIST_ENTRY first = head->Flink;
  RemoveEntryList(first);
  return first;
}

// The record that holds `entry` as its member at `offset`
// (use with offsetof(Record, Member)).
template <typename Record>
Record* ContainingRecord(PLIST_ENTRY entry, size_t offset) {
  return reinterpret_cast<Record*>(reinterpret_cast<char*>(entry) - offset);
}
