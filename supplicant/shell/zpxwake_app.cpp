// Tamsoguard's start-up; see zpxwake_app.h.
#include "supplicant/shell/zpxwake_app.h"

#include "platform/afx/windows/cross_process_windows.h"
#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/resources/resources.h"
#include "platform/win32/objects/kernel_objects.h"
#include "platform/win32/processes/library_loader.h"
#include "supplicant/shell/eap_md5_dialog.h"
#include "supplicant/shell/main_frame.h"
#include "supplicant/shell/tamsoguard_resources.h"
#include "supplicant/shell/zpxwake_doc.h"
#include "supplicant/shell/zpxwake_view.h"

namespace {

constexpr int kFindAttempts = 10;
constexpr DWORD kFindPauseMs = 100;

}  // namespace

CZpxWakeApp::CZpxWakeApp() : CWinApp("Tamsoguard") {}

BOOL CZpxWakeApp::InitInstance() {
  RegisterTamsoguardResources();
  // EAP-MD5 asks for its credentials, and the EAP results are shown, here.
  install_eap_dialogs();
  // Only the close request may come from another process.
  afx::AllowCrossProcessMessage(WM_TAMSOGUARD_CLOSE);

  instanceMutex_ = CreateMutexA(nullptr, FALSE, kInstanceMutex);
  if (instanceMutex_ != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(instanceMutex_);
    instanceMutex_ = nullptr;
  }

  const bool closeSwitch = m_lpCmdLine.size() >= 2 && m_lpCmdLine[1] == 'Q';
  bool raised = false;
  for (int attempt = 0; attempt < kFindAttempts; ++attempt) {
    if (attempt > 0) Sleep(kFindPauseMs);
    HWND running = FindWindow(nullptr, kRunningTitle);
    if (running == nullptr) continue;
    // Brought to the front; another process's window can be shown and
    // raised, which is what restoring and focusing it come to here.
    ::ShowWindow(running, SW_SHOW);
    ::BringWindowToTop(running);
    if (closeSwitch) ::PostMessage(running, WM_TAMSOGUARD_CLOSE, 0, 0);
    raised = true;
    break;
  }
  // A copy that found one running ends once it has raised it: two copies
  // would each open the packet driver and run a supplicant on every
  // adapter, answering the same authenticator twice.
  if (closeSwitch || raised) return FALSE;

  resourceModule_ = LoadLibrary(kResourceModule);
  AfxSetResourceHandle(resourceModule_ != nullptr ? resourceModule_ : GetModuleHandle(nullptr));

  AfxEnableControlContainer();
  Enable3dControls();
  SetRegistryKey(kFrameworkRegistryKey);
  LoadStdProfileSettings(4);
  AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CZpxWakeDoc), RUNTIME_CLASS(CMainFrame),
                                        RUNTIME_CLASS(CZpxWakeView)));
  CCommandLineInfo commandLine;
  ParseCommandLine(commandLine);
  return ProcessShellCommand(commandLine);
}

int CZpxWakeApp::ExitInstance() {
  afx::ReleaseDocTemplates();
  AfxSetResourceHandle(nullptr);
  if (resourceModule_ != nullptr) FreeLibrary(resourceModule_);
  resourceModule_ = nullptr;
  if (instanceMutex_ != nullptr) CloseHandle(instanceMutex_);
  instanceMutex_ = nullptr;
  return CWinApp::ExitInstance();
}

BOOL CZpxWakeApp::OnCmdMsg(UINT id) {
  if (id == ID_APP_ABOUT) {
    CDialog about(IDD_ABOUTBOX, m_pMainWnd);
    about.DoModal();
    return TRUE;
  }
  return CWinApp::OnCmdMsg(id);
}

BOOL CZpxWakeApp::HandlesCommand(UINT id) const { return id == ID_APP_ABOUT || CWinApp::HandlesCommand(id); }
