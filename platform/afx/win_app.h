// CWinApp: the application object. The program defines one (a static
// object); AfxWinMain creates the Qt application, calls InitInstance and,
// when that answers TRUE, runs the message loop until the main window ends.
// Every message the queue hands out passes ProcessMessageFilter first.
#pragma once

#include <string>

#include "platform/afx/wnd.h"

class CWinApp {
 public:
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance();
  virtual int Run();
  virtual int ExitInstance();
  // Sees each message before it is dispatched; TRUE consumes it.
  virtual BOOL ProcessMessageFilter(int code, LPMSG msg);

  void SetRegistryKey(const char* key);
  void EnableHtmlHelp() {}

  CWnd* m_pMainWnd = nullptr;
  std::string m_strAppName;
  std::string m_strRegistryKey;
};

CWinApp* AfxGetApp();
// No effect here: kept for the start-up code that calls them.
BOOL AfxEnableControlContainer();
void InitCommonControls();

// The program's entry: sets the command line, makes the Qt application,
// runs the application object. Returns the process exit code.
int AfxWinMain(int argc, char** argv);

namespace afx {

// Runs an application object in an existing Qt application.
int RunApplication(CWinApp& app);

}  // namespace afx
