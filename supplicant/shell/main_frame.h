// Tamsoguard's frame window: it records the system's class at creation,
// turns every device change into a rescan of its view, and ends the program
// on the close request a second start with the 'Q' switch posts.
#pragma once

#include "platform/afx/application/control_bars.h"
#include "platform/afx/application/doc_view.h"
#include "platform/win32/devices/device_notifications.h"

// The close request (from another process) and a message whose parameter
// is only recorded.
inline constexpr UINT WM_TAMSOGUARD_CLOSE = 0x69A;
inline constexpr UINT WM_TAMSOGUARD_NOTE = 0x778;

// The system's class, program-wide, set as the frame is created from the
// major version: 1 below 4, 2 for 4 (the 9x family and NT 4), 3 for 5 or later.
extern int g_nOsClass;
int OsClassOfMajorVersion(DWORD majorVersion);

// The rescan counter a device change sets: the watcher then runs at the
// counter values 22, 19, ..., 1 of the view's 500 ms ticks.
inline constexpr int kRescanTicksAfterDeviceChange = 22;

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
  DECLARE_MESSAGE_MAP()

 public:
  ~CMainFrame() override;
  // The last parameter of WM_TAMSOGUARD_NOTE.
  WPARAM m_lastNote = 0;
  CToolBar m_wndToolBar;
  CStatusBar m_wndStatusBar;

 protected:
  LRESULT OnCreateFrame(WPARAM, LPARAM);
  LRESULT OnDeviceChange(WPARAM, LPARAM);
  LRESULT OnCloseRequest(WPARAM, LPARAM);
  LRESULT OnNote(WPARAM, LPARAM);
  LRESULT OnPowerBroadcast(WPARAM, LPARAM);

 private:
  HDEVNOTIFY deviceNotify_ = nullptr;
};
