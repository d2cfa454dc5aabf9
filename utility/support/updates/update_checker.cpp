// The update check; see update_checker.h.
#include "utility/support/updates/update_checker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/application/file.h"
#include "platform/afx/dialogs/message_box.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/application/win_app.h"
#include "platform/afx/messages/window_messages.h"
#include "platform/kernel/clock/clock.h"
#include "platform/win32/files/file_changes.h"
#include "platform/win32/objects/kernel_objects.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/processes/shell_execute.h"
#include "platform/win32/files/temp_folder.h"
#include "platform/win32/trust/wintrust.h"
#include "utility/shell/main_dialog/utility_dlg.h"
#include "utility/shell/app/utility_globals.h"
#include "utility/shell/app/utility_options.h"
#include "utility/support/host_options.h"
#include "utility/support/updates/progress_window.h"
#include "utility/support/updates/setup_launcher.h"
#include "utility/support/updates/update_http_client.h"

namespace {

// Asks the update server whether a newer program is offered, and downloads and starts it if the
// user agrees. StartUpdateWorker runs the check on a detached thread, because the pause, the
// requests and the message boxes block. CheckForUpdate holds a process-wide mutex around RunCheck,
// which calls QuerySubDevice for the sub-devices of each record until a call returns false. The
// same request path serves first for the query and then for the download, and the finished file
// goes to VerifyAndRunSetup. A setup that fails to start surfaces as ExecuteFailure and is
// reported in the thread function.
constexpr UINT IDS_NO_UPDATE_CAPTION = 2152;
constexpr UINT IDS_ERROR_CAPTION = 2163;
constexpr UINT IDS_SERVER_FAILED = 2227;
constexpr UINT IDS_UPDATE_FIRST = 2228;
constexpr UINT IDS_NO_UPDATE = 2229;
constexpr UINT IDS_UPDATE_CAPTION = 2230;
constexpr UINT IDS_NOT_TRUSTED = 2231;
constexpr UINT IDS_UPDATE_LAST = 2232;
constexpr UINT IDS_DOWNLOADING = 2233;
constexpr size_t kReplySize = 1024;
constexpr DWORD kStartPauseMs = 1000;
constexpr char kUpdateCode[] = "updatecode:";
constexpr char kInfo[] = "INFO:";
// The server's INFO text is shown in the question as it came, up to this.
constexpr size_t kMaxInfoShown = 200;
constexpr UINT kBoxStyle = MB_SETFOREGROUND | MB_TOPMOST;

// Checks of the process run one after the other. Both would download into
// the one file "OrvaneSetup.exe" of the temporary folder: a second check
// cutting and rewriting it could change the bytes the first has just found
// trusted before that one starts them, and two downloads interleaved in
// the file spoil both.
std::mutex g_oneCheckAtATime;

std::string Text(UINT id) {
  CString text;
  text.LoadString(id);
  return std::string(text);
}

// From the first occurrence of `key` (the whole text without one) to the
// first carriage return; empty when none follows.
std::string LineFrom(const std::string& reply, const char* key) {
  const size_t at = reply.find(key);
  const std::string rest = at == std::string::npos ? reply : reply.substr(at);
  const size_t end = rest.find('\r');
  // A line that the reply does not close with a carriage return counts as empty, so an offer cut
  // off at the end of the buffer is taken as no update.
  return end == std::string::npos ? std::string() : rest.substr(0, end);
}

}  // namespace

std::string UpdateServerHost() { return HostOption("UpdateServerHost", kDefaultUpdateServer); }

uint32_t UpdateChecker::ReadVenFlag() {
  HKEY key = nullptr;
  if (RegOpenKeyA(HKEY_CURRENT_USER, kOptionsKey, &key) != ERROR_SUCCESS) return 0;
  DWORD flag = 0, size = sizeof flag, type = 0;
  const LONG result = RegQueryValueExA(key, "VenFlag", nullptr, &type, reinterpret_cast<BYTE*>(&flag), &size);
  RegCloseKey(key);
  // Type and size are both checked, as a short string value could otherwise fill the four bytes
  // and pass for a flag.
  return result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof flag ? flag : 0;
}

std::string UpdateChecker::BuildRequestPath(DeviceInfoRecord record) {
  const DottedQuad& hw = record.HardwareVersion();
  const DottedQuad& fw = record.FirmwareVersion();
  char path[160];
  // The longest text is 83 characters, with three-digit parts and an eight-digit flag, so it fits
  // the 160. INFO is sent empty.
  std::snprintf(path, sizeof path, "autoupdate/?PID=0x%04X&HWR=%d.%d.%d.%d&FWR=%d.%d.%d.%d&FLG=0x%04x&INFO=",
                record.ProductId(), hw.Part(0), hw.Part(1), hw.Part(2), hw.Part(3), fw.Part(0), fw.Part(1),
                fw.Part(2), fw.Part(3), ReadVenFlag());
  return path;
}

void UpdateChecker::ShowUpdateError(UINT textId) {
  MessageBoxA(nullptr, Text(textId).c_str(), Text(IDS_ERROR_CAPTION).c_str(), kBoxStyle);
}

BYTE UpdateChecker::CheckForUpdate() {
  // The lock is made outside the inner block so that it outlasts it: the idle scope covers just
  // the wait, while the mutex stays held until RunCheck returns or throws.
  std::unique_lock<std::mutex> one(g_oneCheckAtATime, std::defer_lock);
  {
    kernel::Clock::IdleScope waitingForTheOtherCheck;
    one.lock();
  }
  RunCheck();
  return 0;
}

void UpdateChecker::RunCheck() {
  WSADATA winsock;
  WSAStartup(MAKEWORD(1, 1), &winsock);
  // Its destructor balances WSAStartup on the early returns below and when an ExecuteFailure
  // passes through.
  struct WinsockEnd {
    ~WinsockEnd() { WSACleanup(); }
  } winsockEnd;
  HANDLE pause = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Nothing signals the event, so the wait runs its full time and serves as a one-second pause.
  WaitForSingleObject(pause, kStartPauseMs);
  CloseHandle(pause);

  SetupLauncher launcher(nullptr, 0, 0, 0);
  DeviceRecordSource source(launcher);
  const std::string host = UpdateServerHost();
  // SetupLauncher has a record for index 0 only, so the fetch for index 1 throws and ends the
  // loop.
  for (uint32_t index = 0;; ++index) {
    DeviceInfoRecord record;
    try {
      record = source.FetchRecord(index);
    } catch (const ProtocolFailure&) {
      return;  // the end of the records
    }
    for (size_t sub = 0; record.SubDevice(sub) != nullptr; ++sub) {
      if (!QuerySubDevice(BuildRequestPath(record), host)) return;
    }
  }
}

bool UpdateChecker::QuerySubDevice(const std::string& path, const std::string& host) {
  std::string reply;
  try {
    UpdateHttpClient client;
    client.Connect(host.c_str(), kUpdateServerPort);
    char header[kReplySize];
    // With no file and no observer this call only fetches the header text. The buffer holds 1024
    // bytes, and strnlen bounds the copy should they lack a terminator.
    client.Request(host.c_str(), path.c_str(), nullptr, header, sizeof header, nullptr, kUpdateServerPort, nullptr);
    reply.assign(header, strnlen(header, sizeof header));
  } catch (const HTTP_Exception&) {
    ShowUpdateError(IDS_SERVER_FAILED);
    return false;
  }
  if (LineFrom(reply, kUpdateCode) != kUpdateOffered) {
    MessageBoxA(nullptr, Text(IDS_NO_UPDATE).c_str(), Text(IDS_NO_UPDATE_CAPTION).c_str(), kBoxStyle);
    return true;
  }
  std::string info = LineFrom(reply, kInfo);
  // sizeof counts the terminating zero, so 5 characters are erased each time: INFO:INFO:2.1
  // becomes 2.1.
  for (size_t at; (at = info.find(kInfo)) != std::string::npos;) info.erase(at, sizeof kInfo - 1);
  if (info.size() > kMaxInfoShown) info.resize(kMaxInfoShown);
  std::string question = Text(IDS_UPDATE_FIRST) + "\n\nNew Version Info: " + info + "\n\n" + Text(IDS_UPDATE_LAST);
  if (MessageBoxA(nullptr, question.c_str(), Text(IDS_UPDATE_CAPTION).c_str(), kBoxStyle | MB_YESNO) != IDYES)
    return false;

  char folder[MAX_PATH + 1] = {};
  GetTempPathA(MAX_PATH, folder);
  const std::string download = std::string(folder) + kSetupFileName;
  {
    UpdateHttpClient client;
    CFile file;
    CProgressWindow progress;
    try {
      client.Connect(host.c_str(), kUpdateServerPort);
      // A file that cannot be made fails as the transfer would.
      CFileException error(CFileException::badPath, 0, download);
      // An empty folder means GetTempPathA failed; without this test the file would be made in the
      // current directory. modeCreate empties a file left by an earlier check.
      if (folder[0] == '\0' || !file.Open(download.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &error))
        throw error;
      const std::string title = Text(IDS_DOWNLOADING) + "\n" + download;
      CWinApp* app = AfxGetApp();
      if (!progress.Create(app != nullptr ? app->m_pMainWnd : nullptr, title.c_str(), TRUE)) return false;
      progress.SetRange(0, 100, 1);
      progress.SetText(title.c_str());
      char header[kReplySize];
      client.Request(host.c_str(), path.c_str(), &file, header, sizeof header, nullptr, kUpdateServerPort, &progress);
      // Closed before VerifyAndRunSetup, since Windows does not start a program file that is still
      // open for writing.
      file.Close();
    } catch (const HTTP_Exception&) {
      ShowUpdateError(IDS_SERVER_FAILED);
      return false;
    } catch (const CFileException&) {
      ShowUpdateError(IDS_SERVER_FAILED);
      return false;
    }
    // Called outside the try block: an ExecuteFailure passes through to StartUpdateWorker, and the
    // progress window is destroyed on the way.
    VerifyAndRunSetup(download.c_str());
  }
  return false;
}

void UpdateChecker::VerifyAndRunSetup(const char* path) {
  WCHAR wide[MAX_PATH + 1] = {};
  MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = wide;
  WINTRUST_DATA trust{};
  trust.cbStruct = sizeof trust;
  trust.dwUIChoice = WTD_UI_NOBAD;
  trust.fdwRevocationChecks = WTD_REVOKE_NONE;
  trust.dwUnionChoice = WTD_CHOICE_FILE;
  trust.pFile = &file;
  // The signature of the file itself (a certificate check alone would
  // pass any file).
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  if (WinVerifyTrust(nullptr, &action, &trust) != 0) {
    ShowUpdateError(IDS_NOT_TRUSTED);
    DeleteFileA(path);
    return;
  }
  const HINSTANCE started = ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOW);
  const auto result = reinterpret_cast<uintptr_t>(started);
  // Thrown before g_nExitCode is set, so a failed start leaves the program running as before.
  if (result <= 32) throw ExecuteFailure(static_cast<uint32_t>(result));
  // The setup replaces the program: it ends with exit code 1, through its
  // exit sequence (tray icon, client API, presence library).
  g_nExitCode = 1;
  CWinApp* app = AfxGetApp();
  // Without a main window nobody can take the exit command, so the process ends here. Otherwise
  // the command is posted, and this function returns while the GUI thread works through the exit.
  if (app == nullptr || app->m_pMainWnd == nullptr || app->m_pMainWnd->GetSafeHwnd() == nullptr) std::exit(1);
  app->m_pMainWnd->PostMessage(WM_COMMAND, ID_TRAY_EXIT, 0);
}

void StartUpdateWorker(HWND button) {
  if (button != nullptr) EnableWindow(button, FALSE);
  // button is copied into the thread, because StartUpdateWorker returns at once. ExecuteFailure
  // has to be caught inside: an exception leaving a thread function ends the process.
  std::thread([button] {
    kernel::Clock::NameThread("update check");
    UpdateChecker checker;
    try {
      checker.CheckForUpdate();
    } catch (const ExecuteFailure&) {
      // The setup did not start: the user hears of it as of a failed download.
      checker.ShowUpdateError(IDS_SERVER_FAILED);
    }
    if (button != nullptr && IsWindow(button)) EnableWindow(button, TRUE);
  }).detach();
}
