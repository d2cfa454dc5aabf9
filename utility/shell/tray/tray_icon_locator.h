// CTrayIconLocator: where the program's tray icon stands on the screen, for
// the connection balloon to point at. The notification area tells where it
// shows the icon; when it cannot, the position is estimated in the corner
// of the screen where the notification area sits.
#pragma once

#include "platform/afx/windows/afx_types.h"
#include "platform/win32/system/system_version.h"

class CTrayIconLocator {
 public:
  CTrayIconLocator();
  virtual ~CTrayIconLocator() = default;

  // The tray icon's owner window and id.
  void SetIcon(HWND window, UINT id);
  // The icon's position in *out: -1 without an icon set (out untouched), 1
  // when the notification area placed it, 0 for the estimate. Methods 0 to
  // 3 locate; any other method answers 0 with out untouched. The pixel mode
  // is kept for callers and no longer needed: the position is asked, not
  // searched for on the screen.
  int GetIconPos(POINT* out, int method, int pixelMode);

  // The notification area's rectangle when the icon's place is unknown:
  // the screen's bottom-right corner, 40 x 20.
  static RECT EstimatedTrayArea();

 private:
  HWND m_hWnd = nullptr;
  int m_nIconId = -1;
  OSVERSIONINFOA m_version{};
};
