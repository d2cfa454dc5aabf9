// CWinApp: the application object. The program defines one (a static
// object); AfxWinMain creates the Qt application, calls InitInstance and,
// when that answers TRUE, runs the message loop until the main window ends.
// Every message the queue hands out passes ProcessMessageFilter first.
#pragma once

#include <string>

#include "platform/afx/windows/wnd.h"

class CCommandLineInfo;
class CSingleDocTemplate;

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
  // The application's profile: values of HKEY_CURRENT_USER
  // "Software\<registry key>\<application name>\<section>" (without a
  // registry key no profile: the default, FALSE).
  UINT GetProfileInt(const char* section, const char* entry, int defaultValue);
  BOOL WriteProfileInt(const char* section, const char* entry, int value);
  void EnableHtmlHelp() {}
  // No effect here: kept for the start-up code that calls them.
  void Enable3dControls() {}
  // The number of recent files the program keeps (nothing is listed here).
  void LoadStdProfileSettings(UINT maxRecentFiles = 4) { m_nMaxRecentFiles = maxRecentFiles; }

  // The single-document frame (platform/afx/application/doc_view.h): the application
  // takes over the template.
  void AddDocTemplate(CSingleDocTemplate* docTemplate);
  void ParseCommandLine(CCommandLineInfo& info);
  // FALSE when the command could not be carried out (no frame made).
  BOOL ProcessShellCommand(CCommandLineInfo& info);
  virtual void OnFileNew();
  // A command no window took; TRUE when handled. The default takes
  // ID_FILE_NEW and ID_APP_EXIT.
  virtual BOOL OnCmdMsg(UINT id);
  // Whether OnCmdMsg carries the command out (its menu item and toolbar
  // button are enabled).
  virtual BOOL HandlesCommand(UINT id) const;

  CWnd* m_pMainWnd = nullptr;
  std::string m_strAppName;
  // The command line after the program's name, arguments joined by blanks.
  std::string m_lpCmdLine;
  UINT m_nMaxRecentFiles = 0;
  std::string m_strRegistryKey;
};

CWinApp* AfxGetApp();
// No effect here: kept for the start-up code that calls them.
BOOL AfxEnableControlContainer();
void InitCommonControls();

// Ends the application's message loop with the exit code.
void PostQuitMessage(int exitCode);

// The program's entry: sets the command line, makes the Qt application,
// runs the application object. Returns the process exit code.
int AfxWinMain(int argc, char** argv);

namespace afx {

// Runs an application object in an existing Qt application.
int RunApplication(CWinApp& app);
// Frees the application's document template with its frame and document.
void ReleaseDocTemplates();

}  // namespace afx
