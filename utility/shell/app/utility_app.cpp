// Tamsoview's start-up sequence and message filter; see utility_app.h.
#include "utility/shell/app/utility_app.h"

#include <string>
#include <vector>

#include "platform/afx/windows/cross_process_windows.h"
#include "platform/afx/resources/cstring.h"
#include "platform/afx/dialogs/message_box.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/resources/resources.h"
#include "platform/win32/files/files.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/system/locale.h"
#include "utility/shell/app/command_switches.h"
#include "utility/shell/app/language_choice.h"
#include "utility/shell/app/tamsoview_resources.h"
#include "utility/shell/main_dialog/utility_dlg.h"
#include "utility/shell/app/utility_globals.h"
#include "utility/shell/app/utility_options.h"
#include "utility/support/program_version.h"

namespace {

// Runs the whole program from InitInstance. The language module is loaded first, because the
// window title used to find a running copy is one of its strings. The start then signals a running
// copy, stops at a missing file, or runs the main dialog modally. Each path records a
// StartOutcome, and all of them meet again where the language module is released. While messages
// are pumped, ProcessMessageFilter passes some of them on to the tooltip control that two globals
// name.
constexpr char kFrameworkRegistryKey[] = "Local AppWizard-Generated Applications";

// The search handle is closed at once, since only the fact of a match matters. A folder of that
// name counts as found too.
bool FileExists(const std::string& path) {
  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

}  // namespace

CUtilityApp::CUtilityApp() : CWinApp("Tamsoview") {
  EnableHtmlHelp();
  RegisterProgramVersion();
}

BOOL CUtilityApp::InitInstance() {
  InitCommonControls();
  CWinApp::InitInstance();
  RegisterTamsoviewResources();
  // A second start may only end this copy through its main window's exit message.
  afx::AllowCrossProcessMessage(WM_EXIT_UTILITY);

  // The index holds a defined value while ChooseLanguage runs; the choice then replaces it.
  g_nLanguageIndex = kLanguageEnglish;
  const LanguageChoice language = ChooseLanguage(LANGIDFROMLCID(GetThreadLocale()));
  g_nLanguageIndex = language.index;
  g_hLanguageModule = LoadLibrary(language.moduleFile);
  // From here on LoadString reads from the language module, so this has to come before the title
  // is loaded.
  AfxSetResourceHandle(g_hLanguageModule);

  CString title;
  title.LoadString(IDS_MAIN_TITLE);
  // Without a title (no language module) there is nothing to look for; the
  // required-files check below then reports the missing module.
  HWND running = title.IsEmpty() ? nullptr : FindWindow(nullptr, title);
  const bool closeSwitch = HasCommandSwitch(kSwitchClose);
  // With "-C" the dialog is never reached: a running copy is told to exit, and without one the
  // start only records that there was nothing to close.
  if (running != nullptr || closeSwitch) {
    if (running != nullptr && !closeSwitch) {
      ::ShowWindow(running, SW_SHOW);
      ::BringWindowToTop(running);
      m_outcome = StartOutcome::kShowedRunningCopy;
    } else if (running != nullptr) {
      ::PostMessage(running, WM_EXIT_UTILITY, 0, 0);
      m_outcome = StartOutcome::kClosedRunningCopy;
    } else {
      m_outcome = StartOutcome::kNothingToClose;
    }
  } else if (!RequiredFilesPresent()) {
    m_outcome = StartOutcome::kMissingFile;
  } else {
    AfxEnableControlContainer();
    SetRegistryKey(kFrameworkRegistryKey);
    // Called without a buffer, GetCurrentDirectory returns the size it needs, terminator included.
    // The extra zero byte keeps the buffer a valid empty string even if that size is 0.
    const DWORD length = GetCurrentDirectory(0, nullptr);
    std::vector<char> folder(length + 1, '\0');
    GetCurrentDirectory(length, folder.data());
    g_strProgramFolder = folder.data();
    ClearApplicationFlags();

    auto dialog = std::make_unique<CUtilityDlg>();
    // The framework sees the dialog as its main window only while it is modal. The pointer is
    // cleared before the unique_ptr destroys the dialog, so it never dangles.
    m_pMainWnd = dialog.get();
    dialog->DoModal();
    m_pMainWnd = nullptr;
    m_outcome = StartOutcome::kRanMainDialog;
  }

  // Resource lookups are turned away from the language module before it is unloaded; otherwise the
  // framework would keep the handle of a freed module.
  AfxSetResourceHandle(nullptr);
  if (g_hLanguageModule != nullptr) {
    FreeLibrary(g_hLanguageModule);
    g_hLanguageModule = nullptr;
  }
  // FALSE tells the framework to start no message loop; it goes on to ExitInstance, which supplies
  // the exit code.
  return FALSE;
}

// Each name is looked up bare, that is in the current directory (the folder
// the program was started in), in order; the first one missing is reported.
bool CUtilityApp::RequiredFilesPresent() {
  std::vector<std::string> required;
  const std::string preferences = PreferencesLibraryName();
  if (!preferences.empty()) required.push_back(preferences);
  required.push_back(kEnglishModuleFile);
  required.push_back(kPresenceLibraryFile);
  for (const std::string& name : required) {
    if (FileExists(name)) continue;
    CString caption, text;
    caption.LoadString(IDS_MISSING_FILE_CAPTION);
    text.LoadString(IDS_MISSING_FILE_TEXT);
    text += name.c_str();
    MessageBox(nullptr, text, caption, MB_ICONWARNING | MB_OK);
    return false;
  }
  return true;
}

int CUtilityApp::ExitInstance() { return g_nExitCode; }

// Relaying does not consume a message: it still goes to the base class, whose result is returned.
// Messages count when they are for the relay window itself or for one of its children.
BOOL CUtilityApp::ProcessMessageFilter(int code, LPMSG msg) {
  if (g_hTooltipRelayWindow != nullptr && g_pTooltipRelayControl != nullptr && msg != nullptr) {
    CWnd* relay = CWnd::FromHandle(g_hTooltipRelayWindow);
    CWnd* target = CWnd::FromHandle(msg->hwnd);
    if (msg->hwnd == g_hTooltipRelayWindow || (relay != nullptr && relay->IsChild(target)))
      g_pTooltipRelayControl->SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
  }
  return CWinApp::ProcessMessageFilter(code, msg);
}
