// Thread hooks; see hooks.h.
#include "platform/afx/messages/hooks.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/afx/messages/message_pump.h"

namespace {

// Keeps the installed hooks in one list and calls those of a given kind for each event the
// framework reports. A hook's handle is the address of its heap-allocated record, which stays the
// same when the list shifts. Run sets g_current around each procedure, so CurrentHook answers only
// during a call. The list has no lock; installing is refused off the GUI thread.
struct Hook {
  int kind;
  HOOKPROC proc;
};

// Most recently installed first, as Windows calls them.
std::vector<std::unique_ptr<Hook>>& hooks() {
  static auto* h = new std::vector<std::unique_ptr<Hook>>;
  return *h;
}

HHOOK g_current = nullptr;

void Run(int kind, WPARAM wParam, LPARAM lParam) {
  // A copy of the list: a procedure may unhook (itself or others).
  std::vector<Hook*> list;
  // A hook installed by a procedure during this round is not in the copy and first runs at the
  // next event.
  for (auto& h : hooks())
    if (h->kind == kind) list.push_back(h.get());
  for (Hook* h : list) {
    const auto& all = hooks();
    // Compares addresses without reading h, whose record is freed if an earlier procedure unhooked
    // it.
    if (std::none_of(all.begin(), all.end(), [h](const auto& p) { return p.get() == h; })) continue;
    HHOOK saved = g_current;
    g_current = reinterpret_cast<HHOOK>(h);
    h->proc(HC_ACTION, wParam, lParam);
    // Restores the outer hook when a procedure triggered a nested event. h is not read here, as
    // its procedure may have unhooked itself.
    g_current = saved;
  }
}

}  // namespace

HHOOK SetWindowsHookExA(int kind, HOOKPROC proc, HINSTANCE, DWORD) {
  if (proc == nullptr || !afx::IsGuiThread()) return nullptr;
  if (kind != WH_KEYBOARD && kind != WH_MOUSE && kind != WH_CALLWNDPROCRET) return nullptr;
  auto hook = std::make_unique<Hook>(Hook{kind, proc});
  HHOOK handle = reinterpret_cast<HHOOK>(hook.get());
  hooks().insert(hooks().begin(), std::move(hook));
  return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto& all = hooks();
  auto it = std::find_if(all.begin(), all.end(), [hook](const auto& h) { return reinterpret_cast<HHOOK>(h.get()) == hook; });
  if (it == all.end()) return FALSE;
  all.erase(it);
  return TRUE;
}

// Each installed procedure is called in turn by the framework; passing on
// has nothing further to do.
LRESULT CallNextHookEx(HHOOK, int, WPARAM, LPARAM) { return 0; }

namespace afx {

HHOOK CurrentHook() { return g_current; }

void RunKeyboardHooks(UINT virtualKey, LPARAM lParam) { Run(WH_KEYBOARD, virtualKey, lParam); }

void RunMouseHooks(UINT message, POINT screen, HWND window) {
  // Lives only for the duration of Run, so a procedure must copy what it wants to keep.
  MOUSEHOOKSTRUCT info{screen, window, 1, 0};
  Run(WH_MOUSE, message, reinterpret_cast<LPARAM>(&info));
}

void RunCallWndProcRetHooks(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT result) {
  CWPRETSTRUCT info{result, lParam, wParam, message, window};
  Run(WH_CALLWNDPROCRET, 0, reinterpret_cast<LPARAM>(&info));
}

bool HasCallWndProcRetHooks() {
  for (auto& h : hooks())
    if (h->kind == WH_CALLWNDPROCRET) return true;
  return false;
}

}  // namespace afx
