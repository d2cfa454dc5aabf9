// Tamsoguard's frame window; see main_frame.h.
#include "supplicant/shell/main_frame.h"

#include "platform/win32/system/system_version.h"
#include <iterator>

#include "supplicant/shell/tamsoguard_resources.h"
#include "supplicant/shell/zpxwake_view.h"

int g_nOsClass = 0;

int OsClassOfMajorVersion(DWORD majorVersion) {
  if (majorVersion < 4) return 1;
  return majorVersion == 4 ? 2 : 3;
}

namespace {

// The network adapters' interface class: their arrival and removal are the
// device changes the frame hears.
constexpr GUID kNdisLanClass = {0xAD498944, 0x762F, 0x11D0, {0x8D, 0xCB, 0x00, 0xC0, 0x4F, 0xC3, 0x35, 0x8C}};

}  // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_MESSAGE(WM_CREATE, OnCreateFrame)
ON_MESSAGE(WM_DEVICECHANGE, OnDeviceChange)
ON_MESSAGE(WM_TAMSOGUARD_CLOSE, OnCloseRequest)
ON_MESSAGE(WM_TAMSOGUARD_NOTE, OnNote)
ON_MESSAGE(WM_POWERBROADCAST, OnPowerBroadcast)
END_MESSAGE_MAP()

CMainFrame::~CMainFrame() {
  if (deviceNotify_ != nullptr) UnregisterDeviceNotification(deviceNotify_);
}

namespace {

// The status bar's panes: the message pane and the lock keys' indicators.
constexpr UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

}  // namespace

LRESULT CMainFrame::OnCreateFrame(WPARAM, LPARAM) {
  // Toolbar 128 and the status bar with its indicators.
  if (m_wndToolBar.Create(this)) m_wndToolBar.LoadToolBar(IDR_MAINFRAME);
  if (m_wndStatusBar.Create(this)) m_wndStatusBar.SetIndicators(kIndicators, static_cast<int>(std::size(kIndicators)));
  // A top-level window hears the system's device changes; here they come to
  // the windows registered for the adapters' interface class.
  DEV_BROADCAST_DEVICEINTERFACE filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = kNdisLanClass;
  deviceNotify_ = RegisterDeviceNotification(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);

  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  g_nOsClass = OsClassOfMajorVersion(version.dwMajorVersion);
  return 0;
}

LRESULT CMainFrame::OnDeviceChange(WPARAM, LPARAM) {
  if (auto* view = dynamic_cast<CZpxWakeView*>(GetActiveView())) view->SetRescanCounter(kRescanTicksAfterDeviceChange);
  return TRUE;
}

LRESULT CMainFrame::OnCloseRequest(WPARAM, LPARAM) {
  ShowWindow(SW_HIDE);
  if (auto* view = dynamic_cast<CZpxWakeView*>(GetActiveView())) view->RequestClose();
  DestroyWindow();
  return 0;
}

LRESULT CMainFrame::OnNote(WPARAM wParam, LPARAM) {
  m_lastNote = wParam;
  return 0;
}

// Suspend is allowed; nothing else happens.
LRESULT CMainFrame::OnPowerBroadcast(WPARAM, LPARAM) { return TRUE; }
