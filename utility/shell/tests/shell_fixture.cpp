// Fixtures of Tamsoview's shell tests; see shell_fixture.h.
#include "utility/shell/tests/shell_fixture.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QThread>
#include <QTimer>
#include <chrono>
#include <filesystem>

#include "platform/afx/dialogs/message_box.h"
#include "platform/afx/application/win_app.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/windows/wnd.h"
#include "platform/win32/system/command_line.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/resources/string_resources.h"
#include "platform/win32/system/system_version.h"
#include "platform/win32/tests/network_card_fixture.h"
#include "utility/profiles/profile_order_file.h"
#include "utility/shell/app/utility_globals.h"

// Builds throwaway program folders under /tmp, mostly of links into the build's folder, and starts
// the program from them in two ways. RunningCopy spawns a real process and follows it by polling,
// while RunStart runs the application object inside the test process and records its message boxes
// and outcome. Both depend on process-wide state: the environment, the program folder, the current
// directory, the message box handler and the application globals. ShellTest::SetUp therefore has
// to run first, since a spawned process inherits the machine root it puts in the environment.
extern char** environ;

namespace fs = std::filesystem;

std::string BuildProgramFolder() {
  return fs::read_symlink("/proc/self/exe").parent_path().string();
}

// Leaves the program folder set to "", so a folder set earlier by the caller is no longer in force
// afterwards. The text is copied before the module is freed, and an id without a text gives an
// empty string.
std::string EnglishText(UINT id) {
  win32::SetProgramFolder("");
  HMODULE module = LoadLibraryA("TamsoviewDLL.dll");
  const char* text = win32::FindStringResource(module, id);
  std::string value = text != nullptr ? text : "";
  FreeLibrary(module);
  return value;
}

ProgramFolder::ProgramFolder(Layout layout) {
  // No hyphen in the name: the program path is part of the command line,
  // where a hyphen and a letter would count as a switch.
  char pattern[] = "/tmp/tamsoview_folder_XXXXXX";
  path_ = mkdtemp(pattern);
  const fs::path bin = BuildProgramFolder();
  if (layout.languageModule) fs::create_symlink(bin / "TamsoviewDLL.dll", fs::path(path_) / "TamsoviewDLL.dll");
  if (layout.presenceLibrary)
    fs::create_symlink(bin / (layout.presence == Presence::kReal                   ? "Tamsostat.dll"
                              : layout.presence == Presence::kWithoutDeviceRemoved ? "ScriptedBareLibrary.dll"
                                                                                   : "ScriptedPresenceLibrary.dll"),
                       fs::path(path_) / "Tamsostat.dll");
  if (layout.adapterLibrary != AdapterLibrary::kNone)
    fs::create_symlink(bin / (layout.adapterLibrary == AdapterLibrary::kScripted   ? "ScriptedClientLibrary.dll"
                              : layout.adapterLibrary == AdapterLibrary::kJoining ? "ScriptedJoiningLibrary.dll"
                                                                                  : "ScriptedBareLibrary.dll"),
                       fs::path(path_) / "Tamsolib.dll");
  // A copy, not a link: the program finds its folder from its own path.
  if (layout.program) fs::copy_file(bin / "Tamsoview", fs::path(path_) / "Tamsoview");
}

// remove_all deletes links without following them, so the build's own files stay.
ProgramFolder::~ProgramFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

BuildProgramCopy::BuildProgramCopy() {
  char pattern[] = "/tmp/tamsoview_program_XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    // ASSERT_* cannot be used in a constructor because it returns, so the failure is added by hand
    // and path_ stays empty.
    ADD_FAILURE() << "no program folder of the run's own";
    return;
  }
  path_ = pattern;
  for (const fs::directory_entry& entry : fs::directory_iterator(BuildProgramFolder())) {
    const fs::path name = entry.path().filename();
    if (name == profile_order::kFileName) continue;
    fs::create_symlink(entry.path(), fs::path(path_) / name);
  }
}

BuildProgramCopy::~BuildProgramCopy() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

RunningCopy::RunningCopy(const std::vector<std::string>& arguments) : folder_({true, true, true}) {
  std::vector<std::string> argv = {folder_.path() + "/Tamsoview"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> raw;
  // The pointers lead into argv's strings, so argv must be complete before this loop and stay
  // unchanged until the spawn. The null entry ends the list.
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  // Started in its folder, as a shortcut starts it: the required files are
  // looked for in the current directory.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The directory changes in the child only; the test process keeps its own.
  posix_spawn_file_actions_addchdir_np(&actions, folder_.path().c_str());
  // posix_spawn returns an error number instead of setting errno. A pid_ of -1 then makes the
  // waiting methods and the destructor skip the process.
  if (posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

// WaitForExit(0) looks once and reaps a copy that has already ended; a negative answer means it
// still runs. The waitpid after the signal keeps folder_, destroyed after this body, from being
// removed under a live process.
RunningCopy::~RunningCopy() {
  if (pid_ > 0 && WaitForExit(0) < 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

HWND RunningCopy::WaitForWindow() {
  const std::string title = EnglishText(IDS_MAIN_TITLE);
  while (pid_ > 0) {
    if (HWND window = FindWindowA(nullptr, title.c_str())) return window;
    // Ended (looked at without reaping it, so WaitForExit still sees it).
    siginfo_t info{};
    // With WNOHANG, waitid also returns 0 while the child runs, leaving si_pid at 0, so the pid
    // has to be compared too.
    if (waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) break;
    QThread::msleep(20);
  }
  return nullptr;
}

// A copy ended by a signal gives 128 plus its number, so SIGTERM (15) gives 143. The child is
// checked before the deadline, so a timeout of 0 still gets one look.
int RunningCopy::WaitForExit(int timeoutMs) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Once reaped, the number may go to another process, so it is forgotten and later calls
      // return -1.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (timeoutMs != kUntilItEnds && std::chrono::steady_clock::now() >= deadline) return -1;
    QThread::msleep(10);
  }
}

StartRecord RunStart(const std::string& folder, const std::vector<std::string>& commandLine,
                     const std::function<void(CUtilityDlg&)>& during, const std::string& currentDirectory) {
  StartRecord record{};
  const fs::path started = fs::current_path();
  fs::current_path(currentDirectory.empty() ? folder : currentDirectory);
  win32::SetProgramFolder(folder);
  win32::SetCommandLine(commandLine);
  // The handler holds a reference to the local record, so it must be cleared before this function
  // returns. Answering IDOK at once keeps a box from blocking the run.
  afx::SetMessageBoxHandler([&](HWND, const std::string& text, const std::string& caption, UINT type) {
    record.boxes.push_back({text, caption, type});
    return IDOK;
  });
  {
    // The inner block destroys the application while the handler is still set, so boxes shown
    // during its destruction are recorded too.
    CUtilityApp app;
    QTimer probe;
    probe.setSingleShot(true);
    // The zero timer fires in the first event loop that runs, normally the main dialog's. If the
    // start ends before any loop, mainDialogRan stays false.
    QObject::connect(&probe, &QTimer::timeout, [&] {
      auto* dialog = dynamic_cast<CUtilityDlg*>(app.m_pMainWnd);
      if (dialog == nullptr) return;
      record.mainDialogRan = true;
      // A given `during` replaces the exit message, so it has to see to the dialog's end itself,
      // or RunApplication does not return.
      if (during) during(*dialog);
      else dialog->PostMessage(WM_EXIT_UTILITY, 0, 0);
    });
    probe.start(0);
    EXPECT_EQ(afx::RunApplication(app), 0);  // InitInstance answers FALSE: no loop of its own
    probe.stop();
    record.outcome = app.LastOutcome();
  }
  afx::SetMessageBoxHandler(nullptr);
  win32::SetProgramFolder("");
  fs::current_path(started);
  return record;
}

// Writes to the machine registry, so the test's own root must already be set, as ShellTest::SetUp
// does.
void InstallBrandCardOnXp() {
  HKEY key = nullptr;
  RegCreateKeyA(HKEY_LOCAL_MACHINE, win32::kCurrentVersionKey, &key);
  SetTestText(key, win32::kCurrentVersionValue, "5.1");
  RegCloseKey(key);
  InstallTestNetworkCard({"{5A4B3C2D-1E0F-4A5B-8C7D-6E5F4A3B2C1D}",
                          "PCI\\VEN_7B5D&DEV_6A11&SUBSYS_6A117B5D&REV_20\\1&18"});
}

void SetUpScriptedCard(ScriptedLibrary& library) {
  InstallBrandCardOnXp();
  win32::SetProgramFolder("");
  library.module = LoadLibraryA("ScriptedClientLibrary.dll");
  // A failed assertion leaves only this function, before Reset would look up a name in a null
  // module; the calling test goes on. The loaded module is left for the caller to free.
  ASSERT_NE(library.module, nullptr);
  library.Reset();
}

void HoldConnectionChecks() { g_bSuspended = true; }

void ShellTest::SetUp() {
  char pattern[] = "/tmp/tamsoview-machine-XXXXXX";
  machineRoot_ = mkdtemp(pattern);
  win32::SetRegistryMachineRoot(machineRoot_);
  setenv("TAMSO_MACHINE_ROOT", machineRoot_.c_str(), 1);  // for the processes the test starts
  setenv("LC_ALL", "en_US.UTF-8", 1);
  // These globals outlive a test within one process, so a handle or flag left by the previous test
  // would otherwise reach the next.
  g_hAdapterLibrary = nullptr;
  g_hClientApi = 0;
  g_bSuspended = false;
  g_bAdapterAsleep = false;
}

void ShellTest::TearDown() {
  win32::SetRegistryDatabase("");
  // With an error code, a failed removal does not throw out of the tear-down.
  std::error_code ignored;
  fs::remove_all(machineRoot_, ignored);
}
