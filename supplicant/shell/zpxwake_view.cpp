// Tamsoguard's view and the adapter watcher's cadence; see zpxwake_view.h.
#include "supplicant/shell/zpxwake_view.h"

#include <cstdio>
#include <filesystem>

#include "platform/afx/messages/message_pump.h"
#include "platform/kernel/clock/clock.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/services/service_manager.h"
#include "platform/win32/system/system_version.h"
#include "supplicant/packet_driver/packet_driver.h"
#include "supplicant/shell/adapter_enumeration.h"
#include "supplicant/shell/adapter_select_dlg.h"
#include "supplicant/shell/main_frame.h"
#include "supplicant/shell/tamsoguard_resources.h"

namespace {

constexpr DWORD kDeviceIdBytes = 100;
constexpr uint64_t kAdapterWaitNs = 1'000'000'000;

std::string SettingsKeyPath() {
  char path[400];
  std::snprintf(path, sizeof path, kSettingsKeyFormat, ProgramFolderName().c_str());
  return path;
}

// "DeviceID" under the machine's settings key; empty when missing.
std::string ReadDeviceIdSetting() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SettingsKeyPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char value[kDeviceIdBytes + 1] = {};
  DWORD size = kDeviceIdBytes;
  DWORD type = 0;
  const LONG status = RegQueryValueExA(key, "DeviceID", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  return std::string(value, strnlen(value, size));
}

void CreateUserSettingsKey() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, SettingsKeyPath().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) == ERROR_SUCCESS)
    RegCloseKey(key);
}

// On the NT family the packet driver's service is started when it is
// installed and not running.
void StartPacketDriverService() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return;
  if (SC_HANDLE service = OpenServiceA(manager, kPacketDriverService, SERVICE_QUERY_STATUS | SERVICE_START)) {
    SERVICE_STATUS status{};
    if (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_RUNNING)
      StartServiceA(service, 0, nullptr);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}

}  // namespace

std::string ProgramFolderName() {
  char path[4096] = {};
  if (GetModuleFileNameA(nullptr, path, sizeof path) == 0) return {};
  return std::filesystem::path(path).parent_path().filename().string();
}

IMPLEMENT_DYNCREATE(CZpxWakeView, CView)

BEGIN_MESSAGE_MAP(CZpxWakeView, CView)
ON_COMMAND(ID_ADAPTER_SELECT, OnAdapterSelect)
ON_WM_SHOWWINDOW()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CZpxWakeView::CZpxWakeView() {
  const std::string deviceId = ReadDeviceIdSetting();
  // A value of one character is no pattern.
  if (deviceId.size() >= 2) {
    hardwareIdOverride_ = deviceId;
    set_hardware_id_override(deviceId);
  }
  CreateUserSettingsKey();

  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  const bool nt = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
  if (nt) StartPacketDriverService();
  // The systems without an 802.1X client of their own: the 9x family, NT
  // before 5 and 5.0 exactly.
  ownSupplicants_ = !nt || version.dwMajorVersion < 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion == 0);
  watcher_ = std::make_unique<AdapterWatcher>();
}

CZpxWakeView::~CZpxWakeView() = default;

void CZpxWakeView::WatchAdapters() { watcher_->watch_adapters(); }

void CZpxWakeView::OnAdapterSelect() {
  CAdapterSelectDlg dialog(this);
  if (dialog.DoModal() == IDOK) watcher_->Reauthenticate(g_selectedAdapter.driverKey);
}

size_t CZpxWakeView::CountAdapters() {
  size_t problems = 0;
  return count_adapters(&problems);
}

void CZpxWakeView::OnShowWindow(BOOL show, UINT) {
  if (!show || shown_) return;
  shown_ = true;
  open_driver_session();
  sessionOpen_ = true;
  // Waits for the first brand adapter, handling the window's messages
  // meanwhile. The wait ends too when the window goes (a close request
  // while waiting), which would otherwise leave this loop running on a
  // destroyed view.
  const HWND self = m_hWnd;
  while (CountAdapters() == 0) {
    const uint64_t until = kernel::Clock::Get().Now() + kAdapterWaitNs;
    afx::PumpOnClockUntil([&] { return closing_ || CWnd::FromHandle(self) != this; }, until);
    if (closing_ || CWnd::FromHandle(self) != this) return;
  }
  SetTimer(kWatchTimer, kWatchTimerPeriodMs);
}

void CZpxWakeView::OnTimer(UINT_PTR id) {
  if (id != kWatchTimer || tickRunning_ || closing_) return;
  tickRunning_ = true;
  if (rescanCounter_ > 0) {
    // The watcher runs on the system classes that have adapters it can
    // serve (4 and later).
    if (rescanCounter_ % 3 == 1 && g_nOsClass >= 2) WatchAdapters();
    --rescanCounter_;
  }
  tickRunning_ = false;
}

void CZpxWakeView::OnDestroy() {
  KillTimer(kWatchTimer);
  watcher_->Shutdown();
  if (sessionOpen_) close_driver_session();
  sessionOpen_ = false;
}
