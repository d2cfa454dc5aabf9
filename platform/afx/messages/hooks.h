// Thread hooks of the GUI thread: keyboard (each key going down or up),
// mouse (each mouse message, with where it happened) and the return of a
// window procedure (the message a window has processed, with its result).
// A hook procedure passes the event on with CallNextHookEx; while it runs,
// afx::CurrentHook names the hook it was installed as, so that one
// procedure can serve several objects.
#pragma once

#include "platform/afx/windows/afx_types.h"

typedef struct HHOOK__* HHOOK;
typedef LRESULT (*HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);

inline constexpr int WH_KEYBOARD = 2;
inline constexpr int WH_MOUSE = 7;
inline constexpr int WH_CALLWNDPROCRET = 12;
inline constexpr int HC_ACTION = 0;

struct MOUSEHOOKSTRUCT {
  POINT pt;  // screen coordinates
  HWND hwnd;
  UINT wHitTestCode;
  ULONG_PTR dwExtraInfo;
};
struct CWPRETSTRUCT {
  LRESULT lResult;
  LPARAM lParam;
  WPARAM wParam;
  UINT message;
  HWND hwnd;
};

// Hooks of the calling (GUI) thread only; nullptr for another thread or kind.
HHOOK SetWindowsHookExA(int kind, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
#define SetWindowsHookEx SetWindowsHookExA

namespace afx {
HHOOK CurrentHook();
// Run by the framework: keyboard hooks get the virtual key and the
// keystroke's lParam (bit 31 set on release); mouse hooks the message and
// a MOUSEHOOKSTRUCT; window-procedure-return hooks a CWPRETSTRUCT.
void RunKeyboardHooks(UINT virtualKey, LPARAM lParam);
void RunMouseHooks(UINT message, POINT screen, HWND window);
void RunCallWndProcRetHooks(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT result);
bool HasCallWndProcRetHooks();
}  // namespace afx
