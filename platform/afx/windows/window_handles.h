// The handle table: window handles of this process and the handles that
// stand for windows of other processes (found by FindWindow).
//
// Local handles map to their CWnd; the table keeps each top-level window's
// title so that another process's FindWindow can be answered from the
// cross-process server's thread without touching a widget. All calls are
// thread-safe.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/win32/base/win_types.h"

class CWnd;

class QWidget;

namespace afx {

HWND RegisterWindow(CWnd* window, bool topLevel);
void UnregisterWindow(HWND hWnd);
// Points a handle at another object (subclassing).
void RebindWindow(HWND hWnd, CWnd* window);
CWnd* LookUpWindow(HWND hWnd);
// The keyboard focus moved to `window` (nullptr: to no window of this
// thread): the window that had it hears WM_KILLFOCUS, the new one
// WM_SETFOCUS, each with the other's handle. Called by SetFocus and for
// Qt's focus changes (a click, the tab key, another application).
void NoteFocusChange(HWND window);
// The window a focused widget belongs to: its own or its nearest ancestor's.
HWND WindowOfFocusWidget(const QWidget* widget);
void SetWindowTitle(HWND hWnd, const std::string& title);
void SetWindowShown(HWND hWnd, bool shown);
bool WindowShown(HWND hWnd);

// A local top-level window with exactly this title, else nullptr.
HWND FindLocalTopLevel(const std::string& title);

// Remote windows: a process id and that process's handle value.
struct RemoteWindow {
  pid_t pid;
  uint64_t handle;
};
HWND RegisterRemoteWindow(const RemoteWindow& remote);
std::optional<RemoteWindow> LookUpRemoteWindow(HWND hWnd);

}  // namespace afx
