// Windows of other processes of the same user: this process's answers to
// their requests (served from the handle table) and the requests it makes.
// The server starts with the first top-level window.
//
// A message posted from another process carries only numbers, so the
// process accepts it only for the message numbers it has allowed
// (AllowCrossProcessMessage); others are refused, as a pointer in wParam or
// lParam would mean nothing here.
#pragma once

#include "platform/win32/base/win_types.h"

namespace afx {

void EnsureCrossProcessServer();
void StopCrossProcessServer();
void AllowCrossProcessMessage(UINT message);

HWND RemoteFindWindow(const char* title);
BOOL RemotePostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL RemoteShowWindow(HWND hWnd, int command);
BOOL RemoteBringToTop(HWND hWnd);
BOOL RemoteIsWindowVisible(HWND hWnd);

}  // namespace afx
