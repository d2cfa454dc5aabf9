// The process's handle table; see window_handles.h.
#include "platform/afx/windows/window_handles.h"

#include <map>
#include <mutex>

namespace afx {

namespace {

// Local handles are multiples of 4 from 0x10000; remote ones carry kRemoteTag.
constexpr uintptr_t kFirstLocalHandle = 0x10000;
constexpr uintptr_t kHandleStep = 4;
// Keeps the two kinds of handle apart: local ones run 0x10000, 0x10004, 0x10008 and would need
// about 2^44 registrations to reach the tag. The shift needs a 64-bit uintptr_t.
constexpr uintptr_t kRemoteTag = uintptr_t{1} << 46;

struct LocalEntry {
  CWnd* window;
  bool topLevel;
  bool shown = false;
  std::string title;
};

// One mutex guards both maps and both counters; every function below holds it for its whole body
// and calls no window code meanwhile.
struct Table {
  std::mutex mutex;
  std::map<uintptr_t, LocalEntry> local;
  std::map<uintptr_t, RemoteWindow> remote;
  uintptr_t nextLocal = kFirstLocalHandle;
  uintptr_t nextRemote = kRemoteTag;
};

Table& table() {
  static Table* t = new Table;  // outlives every window, also at exit
  return *t;
}

uintptr_t Key(HWND hWnd) { return reinterpret_cast<uintptr_t>(hWnd); }

}  // namespace

HWND RegisterWindow(CWnd* window, bool topLevel) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  const uintptr_t key = t.nextLocal;
  // The counter only moves forward, so a handle is not given out again after UnregisterWindow, and
  // a stale one finds nothing instead of a newer window.
  t.nextLocal += kHandleStep;
  t.local.emplace(key, LocalEntry{window, topLevel, false, {}});
  return reinterpret_cast<HWND>(key);
}

void UnregisterWindow(HWND hWnd) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  t.local.erase(Key(hWnd));
}

void RebindWindow(HWND hWnd, CWnd* window) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.local.find(Key(hWnd));
  // Only the object changes; title, shown state and top-level flag stay with the handle. An
  // unknown handle is ignored.
  if (it != t.local.end()) it->second.window = window;
}

CWnd* LookUpWindow(HWND hWnd) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.local.find(Key(hWnd));
  // Null, unregistered and remote handles all give nullptr, as only the local map is searched. The
  // table does not own the CWnd, and the lock ends with the search.
  return it == t.local.end() ? nullptr : it->second.window;
}

void SetWindowTitle(HWND hWnd, const std::string& title) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.local.find(Key(hWnd));
  if (it != t.local.end()) it->second.title = title;
}

void SetWindowShown(HWND hWnd, bool shown) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.local.find(Key(hWnd));
  if (it != t.local.end()) it->second.shown = shown;
}

bool WindowShown(HWND hWnd) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.local.find(Key(hWnd));
  return it != t.local.end() && it->second.shown;
}

HWND FindLocalTopLevel(const std::string& title) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  // The map is ordered by handle and handles grow, so of several windows with the same title the
  // one registered first is found.
  for (const auto& [key, entry] : t.local)
    if (entry.topLevel && entry.title == title) return reinterpret_cast<HWND>(key);
  return nullptr;
}

HWND RegisterRemoteWindow(const RemoteWindow& remote) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  // The same process and handle pair gets the handle it was given before, so repeated searches for
  // one window neither add entries nor yield differing handles.
  for (const auto& [key, entry] : t.remote)
    if (entry.pid == remote.pid && entry.handle == remote.handle) return reinterpret_cast<HWND>(key);
  const uintptr_t key = t.nextRemote++;
  t.remote.emplace(key, remote);
  return reinterpret_cast<HWND>(key);
}

std::optional<RemoteWindow> LookUpRemoteWindow(HWND hWnd) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.remote.find(Key(hWnd));
  if (it == t.remote.end()) return std::nullopt;
  // Returns a copy, which stays valid once the lock is released.
  return it->second;
}

}  // namespace afx
