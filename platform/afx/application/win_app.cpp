// The application object and the program entry; see win_app.h.
#include "platform/afx/application/win_app.h"

#include "platform/win32/registry/registry.h"

#include <QApplication>
#include <atomic>

#include "platform/afx/windows/cross_process_windows.h"
#include "platform/afx/messages/device_watch.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/kernel/clock/clock.h"
#include "platform/win32/system/command_line.h"

namespace {
// Keeps the one current application object and takes it from start to exit. Constructing a CWinApp
// registers it here and installs the message filter, so the object must exist before AfxWinMain
// looks it up; without one the program returns 1. The entry then stores the command line, makes
// the Qt application and hands over to RunApplication, which calls InitInstance, Run and the
// clean-up. The pointer is initialised at compile time, so a static application object in another
// source file can register itself safely early.
std::atomic<CWinApp*> g_app{nullptr};
}

CWinApp::CWinApp(const char* appName) : m_strAppName(appName != nullptr ? appName : "") {
  g_app = this;
  // The filter captures nothing and looks the application up for each message, so it reaches
  // whichever object is current at that moment.
  afx::SetMessageFilter([](MSG* msg) {
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->ProcessMessageFilter(MSGF_DIALOGBOX, msg) != FALSE;
  });
}

CWinApp::~CWinApp() {
  CWinApp* self = this;
  // Only the object still registered withdraws itself and the filter; if a later one has taken its
  // place, both stay.
  if (g_app.compare_exchange_strong(self, nullptr)) afx::SetMessageFilter(nullptr);
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
  // InitInstance has to set m_pMainWnd, or the message loop is skipped and the program ends at
  // once.
  if (m_pMainWnd == nullptr) return ExitInstance();
  QApplication::exec();
  return ExitInstance();
}

int CWinApp::ExitInstance() { return 0; }

BOOL CWinApp::ProcessMessageFilter(int, LPMSG) { return FALSE; }

void CWinApp::SetRegistryKey(const char* key) { m_strRegistryKey = key != nullptr ? key : ""; }

namespace {

std::string ProfileSection(const CWinApp& app, const char* section) {
  // An empty result tells the callers there is no profile. Otherwise key "Vendor", application
  // "Tool" and section "View" give "Software\Vendor\Tool\View".
  if (app.m_strRegistryKey.empty() || section == nullptr) return {};
  return "Software\\" + app.m_strRegistryKey + "\\" + app.m_strAppName + "\\" + section;
}

}  // namespace

UINT CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue) {
  const std::string path = ProfileSection(*this, section);
  HKEY key = nullptr;
  if (path.empty() || RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return static_cast<UINT>(defaultValue);
  DWORD value = 0, size = sizeof value, type = 0;
  const bool read = RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                        ERROR_SUCCESS &&
                    type == REG_DWORD;
  RegCloseKey(key);
  // A missing value or one of another type yields the default. A stored -1 comes back as
  // 4294967295, since the result is unsigned.
  return read ? value : static_cast<UINT>(defaultValue);
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int value) {
  const std::string path = ProfileSection(*this, section);
  HKEY key = nullptr;
  if (path.empty() || RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return FALSE;
  const DWORD data = static_cast<DWORD>(value);
  const bool written =
      RegSetValueExA(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written ? TRUE : FALSE;
}

CWinApp* AfxGetApp() { return g_app; }

void PostQuitMessage(int exitCode) {
  afx::RunOnGuiThread([exitCode] { QCoreApplication::exit(exitCode); });
}
BOOL AfxEnableControlContainer() { return TRUE; }
void InitCommonControls() {}

namespace afx {

int RunApplication(CWinApp& app) {
  // Windows end only through their own code; a hidden main window is no reason to quit.
  QApplication::setQuitOnLastWindowClosed(false);
  const std::vector<std::string> arguments = win32::CommandLineArguments();
  app.m_lpCmdLine.clear();
  // Starts at 1 to leave out the program's name. Arguments "a" and "b c" become "a b c", so the
  // borders between them are lost.
  for (size_t i = 1; i < arguments.size(); ++i) app.m_lpCmdLine += (i > 1 ? " " : "") + arguments[i];
  // When InitInstance refuses, ExitInstance is still called here; otherwise the default Run calls
  // it.
  const int code = app.InitInstance() ? app.Run() : app.ExitInstance();
  ReleaseDocTemplates();
  StopCrossProcessServer();
  return code;
}

}  // namespace afx

int AfxWinMain(int argc, char** argv) {
  // A program on its own runs on real time; virtual time is for the host's
  // scripted runs and the tests.
  kernel::Clock::Get().SetMode(kernel::ClockMode::Real);
  // Comes before the QApplication, which removes the options it knows from argc and argv, and
  // before RunApplication, which reads the arguments back.
  win32::SetCommandLine(argc, argv);
  QApplication application(argc, argv);
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return 1;
  // Its windows hear the machine's adapters come and go.
  afx::StartDeviceWatch();
  const int code = afx::RunApplication(*app);
  afx::StopDeviceWatch();
  return code;
}
