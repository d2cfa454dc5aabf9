// The tray icon's position; see tray_icon_locator.h.
#include "utility/shell/tray/tray_icon_locator.h"

#include <cstring>

#include "platform/afx/drawing/gdi.h"
#include "platform/afx/desktop/shell_notify_icon.h"

namespace {

// The point of an icon's rectangle a notice points at.
constexpr int kPointDx = 4;
constexpr int kPointDy = 6;
constexpr int kAreaWidth = 40;
constexpr int kAreaHeight = 20;
// The estimate stands this far into the area on the NT family from 5 on.
constexpr int kEstimateDx = 6;

}  // namespace

CTrayIconLocator::CTrayIconLocator() {
  std::memset(&m_version, 0, sizeof m_version);
  m_version.dwOSVersionInfoSize = sizeof m_version;
  GetVersionEx(&m_version);
}

void CTrayIconLocator::SetIcon(HWND window, UINT id) {
  m_hWnd = window;
  m_nIconId = static_cast<int>(id);
}

RECT CTrayIconLocator::EstimatedTrayArea() {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  return RECT{width - kAreaWidth, height - kAreaHeight, width, height};
}

int CTrayIconLocator::GetIconPos(POINT* out, int method, int) {
  if (m_hWnd == nullptr || m_nIconId == -1 || out == nullptr) return -1;
  if (method < 0 || method > 3) return 0;
  RECT icon{};
  if (afx::TrayIconRect(m_hWnd, static_cast<UINT>(m_nIconId), &icon)) {
    *out = POINT{icon.left + kPointDx, icon.top + kPointDy};
    return 1;
  }
  const RECT area = EstimatedTrayArea();
  const bool nt5 = m_version.dwPlatformId == VER_PLATFORM_WIN32_NT && m_version.dwMajorVersion >= 5;
  *out = POINT{nt5 ? area.left + kEstimateDx : (area.left + area.right) / 2, (area.top + area.bottom) / 2};
  return 0;
}
