// Message maps: each window class lists the messages it handles in a table
// built by BEGIN_MESSAGE_MAP ... END_MESSAGE_MAP; CWnd::WindowProc walks the
// tables from the most derived class to CWnd and calls the first entry that
// matches, else DefWindowProc.
//
// An entry holds the message, for WM_COMMAND the notification code and a
// range of control ids, and a small function that unpacks wParam and lParam
// and calls the member handler; the macros write that function, so the
// handler's signature is checked by the compiler.
#pragma once

#include "platform/afx/messages/window_messages.h"
#include "platform/win32/base/win_types.h"

class CWnd;

namespace afx {

using MessageThunk = LRESULT (*)(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam);

struct MessageMapEntry {
  UINT message;     // 0 ends the table
  UINT code;        // WM_COMMAND notification code
  UINT firstId;     // WM_COMMAND control ids (inclusive range)
  UINT lastId;
  MessageThunk thunk;
};

struct MessageMap {
  const MessageMap* (*base)();
  const MessageMapEntry* entries;
};

inline constexpr UINT kAnyCode = 0xFFFFFFFF;

}  // namespace afx

#define DECLARE_MESSAGE_MAP()                           \
 protected:                                             \
  static const afx::MessageMap* GetThisMessageMap();    \
  const afx::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                       \
  const afx::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const afx::MessageMap* theClass::GetThisMessageMap() {                             \
    using ThisClass = theClass;                                                      \
    using TheBaseClass = baseClass;                                                  \
    static const afx::MessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                   \
  {0, 0, 0, 0, nullptr}};                                                   \
  static const afx::MessageMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                              \
  }

#define AFX_THUNK(body) \
  [](CWnd* w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT { (void)m; (void)wp; (void)lp; auto* self = static_cast<ThisClass*>(w); body }

// LRESULT OnXxx(WPARAM, LPARAM)
#define ON_MESSAGE(message, memberFn) \
  {message, 0, 0, 0, AFX_THUNK(return self->memberFn(wp, lp);)},

// void OnXxx() for a command or a control notification
#define ON_COMMAND(id, memberFn) \
  {WM_COMMAND, 0, id, id, AFX_THUNK(self->memberFn(); return 0;)},
#define ON_COMMAND_RANGE(firstId, lastId, memberFn) \
  {WM_COMMAND, 0, firstId, lastId, AFX_THUNK(self->memberFn(static_cast<UINT>(LOWORD(wp))); return 0;)},
#define ON_CONTROL(code, id, memberFn) \
  {WM_COMMAND, code, id, id, AFX_THUNK(self->memberFn(); return 0;)},
#define ON_BN_CLICKED(id, memberFn) ON_CONTROL(BN_CLICKED, id, memberFn)
#define ON_STN_DBLCLK(id, memberFn) ON_CONTROL(STN_DBLCLK, id, memberFn)

// void OnXxx(NMHDR*, LRESULT*) for a control's notification
#define ON_NOTIFY(code, id, memberFn) \
  {WM_NOTIFY, static_cast<UINT>(code), id, id, AFX_THUNK(LRESULT r = 0; self->memberFn(reinterpret_cast<NMHDR*>(lp), &r); return r;)},
// The control's own handler of a notification it sent; the parent does not
// see it. The _EX form returns BOOL: FALSE lets the parent handle it too.
#define ON_NOTIFY_REFLECT(code, memberFn) \
  {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0xFFFF, AFX_THUNK(auto* n = reinterpret_cast<afx::ReflectedNotify*>(lp); self->memberFn(n->header, n->result); return TRUE;)},
#define ON_NOTIFY_REFLECT_EX(code, memberFn) \
  {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0xFFFF, AFX_THUNK(auto* n = reinterpret_cast<afx::ReflectedNotify*>(lp); return self->memberFn(n->header, n->result) ? TRUE : FALSE;)},
// void OnXxx() for the control's own command notification (BN_CLICKED, STN_CLICKED)
#define ON_CONTROL_REFLECT(code, memberFn) \
  {WM_REFLECT_BASE + WM_COMMAND, code, 0, 0xFFFF, AFX_THUNK(self->memberFn(); return TRUE;)},
// void OnPaint()
#define ON_WM_PAINT() \
  {WM_PAINT, 0, 0, 0, AFX_THUNK(self->OnPaint(); return 0;)},
// BOOL OnEraseBkgnd(CDC*)
#define ON_WM_ERASEBKGND() \
  {WM_ERASEBKGND, 0, 0, 0, AFX_THUNK(return self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wp)));)},
// void OnXxx(UINT flags, POINT point) for the mouse buttons
#define ON_WM_LBUTTONDOWN() \
  {WM_LBUTTONDOWN, 0, 0, 0, AFX_THUNK(self->OnLButtonDown(static_cast<UINT>(wp), POINT{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))}); return 0;)},
#define ON_WM_LBUTTONUP() \
  {WM_LBUTTONUP, 0, 0, 0, AFX_THUNK(self->OnLButtonUp(static_cast<UINT>(wp), POINT{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))}); return 0;)},
#define ON_WM_LBUTTONDBLCLK() \
  {WM_LBUTTONDBLCLK, 0, 0, 0, AFX_THUNK(self->OnLButtonDblClk(static_cast<UINT>(wp), POINT{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))}); return 0;)},
// void OnTimer(UINT_PTR nIDEvent)
#define ON_WM_TIMER() \
  {WM_TIMER, 0, 0, 0, AFX_THUNK(self->OnTimer(static_cast<UINT_PTR>(wp)); return 0;)},
// void OnClose()
#define ON_WM_CLOSE() \
  {WM_CLOSE, 0, 0, 0, AFX_THUNK(self->OnClose(); return 0;)},
// void OnShowWindow(BOOL bShow, UINT nStatus)
#define ON_WM_SHOWWINDOW() \
  {WM_SHOWWINDOW, 0, 0, 0, AFX_THUNK(self->OnShowWindow(static_cast<BOOL>(wp), static_cast<UINT>(lp)); return 0;)},
// HCURSOR OnQueryDragIcon()
#define ON_WM_QUERYDRAGICON() \
  {WM_QUERYDRAGICON, 0, 0, 0, AFX_THUNK(return reinterpret_cast<LRESULT>(self->OnQueryDragIcon());)},
// void OnDestroy()
#define ON_WM_DESTROY() \
  {WM_DESTROY, 0, 0, 0, AFX_THUNK(self->OnDestroy(); return 0;)},
// void OnMouseMove(UINT flags, POINT point)
#define ON_WM_MOUSEMOVE() \
  {WM_MOUSEMOVE, 0, 0, 0, AFX_THUNK(self->OnMouseMove(static_cast<UINT>(wp), POINT{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))}); return 0;)},
// BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message)
#define ON_WM_SETCURSOR() \
  {WM_SETCURSOR, 0, 0, 0, AFX_THUNK(return self->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wp)), LOWORD(static_cast<uintptr_t>(lp)), HIWORD(static_cast<uintptr_t>(lp)));)},
// void OnCaptureChanged(CWnd* newCapture)
#define ON_WM_CAPTURECHANGED() \
  {WM_CAPTURECHANGED, 0, 0, 0, AFX_THUNK(self->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lp))); return 0;)},
// HBRUSH CtlColor(CDC* dc, UINT ctlColor): the static's own colours, asked
// of its parent by WM_CTLCOLORSTATIC and reflected back to it.
#define ON_WM_CTLCOLOR_REFLECT() \
  {WM_REFLECT_BASE + WM_CTLCOLORSTATIC, 0, 0, 0, AFX_THUNK(return reinterpret_cast<LRESULT>(self->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wp)), 6u));)},
// void OnKeyDown(UINT key, UINT repeat, UINT flags), void OnChar(UINT ch, UINT repeat, UINT flags)
#define ON_WM_KEYDOWN() \
  {WM_KEYDOWN, 0, 0, 0, AFX_THUNK(self->OnKeyDown(static_cast<UINT>(wp), LOWORD(static_cast<uintptr_t>(lp)), HIWORD(static_cast<uintptr_t>(lp))); return 0;)},
#define ON_WM_CHAR() \
  {WM_CHAR, 0, 0, 0, AFX_THUNK(self->OnChar(static_cast<UINT>(wp), LOWORD(static_cast<uintptr_t>(lp)), HIWORD(static_cast<uintptr_t>(lp))); return 0;)},
// void OnSetFocus(CWnd* oldFocus), void OnKillFocus(CWnd* newFocus)
#define ON_WM_SETFOCUS() \
  {WM_SETFOCUS, 0, 0, 0, AFX_THUNK(self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wp))); return 0;)},
#define ON_WM_KILLFOCUS() \
  {WM_KILLFOCUS, 0, 0, 0, AFX_THUNK(self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wp))); return 0;)},
// void OnRButtonDown(UINT flags, POINT point), void OnRButtonUp(UINT flags, POINT point)
#define ON_WM_RBUTTONDOWN() \
  {WM_RBUTTONDOWN, 0, 0, 0, AFX_THUNK(self->OnRButtonDown(static_cast<UINT>(wp), POINT{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))}); return 0;)},
#define ON_WM_RBUTTONUP() \
  {WM_RBUTTONUP, 0, 0, 0, AFX_THUNK(self->OnRButtonUp(static_cast<UINT>(wp), POINT{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))}); return 0;)},
