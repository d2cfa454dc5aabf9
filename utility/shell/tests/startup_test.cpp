// Tamsoview's start-up: the language from the thread locale; a table of
// starts (command line searched as one upper-cased text, a copy already
// running, files present in the current directory) and what each does,
// with a real Tamsoview process as the running copy; that a process of
// another user cannot reach the running copy, and that a copy running on
// another machine is not this machine's running copy.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include <filesystem>

#include "platform/win32/registry/registry.h"

#include "platform/afx/windows/wnd.h"
#include "platform/win32/processes/cross_process_messages.h"
#include "utility/shell/app/language_choice.h"
#include "utility/shell/tests/shell_fixture.h"
#include "utility/shell/app/utility_globals.h"

namespace {

TEST(LanguageChoiceTest, LocaleChoosesIndexAndModule) {
  // Locale identifiers as Windows publishes them.
  const struct {
    LANGID locale;
    int index;
    const char* module;
  } rows[] = {
      {0x0409, 0, "TamsoviewDLL.dll"},    // English (United States)
      {0x040C, 1, "TamsoviewDLL.dll"},    // French: the shared module, its own index
      {0x0407, 2, "TamsoviewDLL.dll"},    // German
      {0x0411, 3, "TamsoviewJAPDLL.dll"}, // Japanese
      {0x0412, 4, "TamsoviewKORDLL.dll"}, // Korean
      {0x0C0A, 5, "TamsoviewDLL.dll"},    // Spanish
      {0x0413, 6, "TamsoviewDLL.dll"},    // Dutch
      {0x0410, 7, "TamsoviewDLL.dll"},    // Italian
      {0x0404, 8, "TamsoviewTCHDLL.dll"}, // Chinese (Taiwan)
      {0x0804, 9, "TamsoviewSCHDLL.dll"}, // Chinese (PRC)
      {0x0C04, 0, "TamsoviewDLL.dll"},    // Chinese (Hong Kong): English
      {0x1004, 0, "TamsoviewDLL.dll"},    // Chinese (Singapore): English
      {0x0416, 0, "TamsoviewDLL.dll"},    // Portuguese (Brazil): any other language
  };
  for (const auto& row : rows) {
    const LanguageChoice choice = ChooseLanguage(row.locale);
    EXPECT_EQ(choice.index, row.index) << std::hex << row.locale;
    EXPECT_STREQ(choice.moduleFile, row.module) << std::hex << row.locale;
  }
}

class StartupTest : public ShellTest {};

TEST_F(StartupTest, FrenchLocaleLoadsTheSharedModuleWithIndexOne) {
  setenv("LC_ALL", "fr_FR.UTF-8", 1);
  ProgramFolder folder({});
  int indexDuringRun = -1;
  std::string title;
  const StartRecord record = RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& dialog) {
    indexDuringRun = g_nLanguageIndex;
    title = dialog.GetWindowTextString();
    dialog.PostMessage(WM_EXIT_UTILITY, 0, 0);
  });
  EXPECT_TRUE(record.mainDialogRan);
  EXPECT_EQ(indexDuringRun, kLanguageFrench);
  EXPECT_EQ(title, EnglishText(IDS_MAIN_TITLE));
  EXPECT_EQ(g_hLanguageModule, nullptr);  // freed when the dialog ended
}

enum class Copy { kNone, kHidden };
enum class CopyAfter { kNone, kRunningShown, kRunningHidden, kEnded };

struct StartCase {
  const char* why;
  std::vector<std::string> commandLine;
  Copy copy;
  ProgramFolder::Layout layout;
  StartOutcome outcome;
  const char* missingFile;  // reported file, nullptr for no report
  CopyAfter copyAfter;
  // Started in a folder laid out as `layout` while the program's own folder
  // (where its libraries load from) holds every file.
  bool startedElsewhere = false;
};

TEST_F(StartupTest, TableOfStarts) {
  const StartCase cases[] = {
      {"first start runs the main dialog", {"Tamsoview"}, Copy::kNone, {}, StartOutcome::kRanMainDialog, nullptr,
       CopyAfter::kNone},
      {"a second start shows the copy hidden in the tray", {"Tamsoview"}, Copy::kHidden, {},
       StartOutcome::kShowedRunningCopy, nullptr, CopyAfter::kRunningShown},
      {"-C ends the running copy", {"Tamsoview", "-C"}, Copy::kHidden, {}, StartOutcome::kClosedRunningCopy, nullptr,
       CopyAfter::kEnded},
      {"the switch in lower case after other arguments", {"Tamsoview", "-x", "-c"}, Copy::kHidden, {},
       StartOutcome::kClosedRunningCopy, nullptr, CopyAfter::kEnded},
      {"-C without a running copy ends at once", {"Tamsoview", "-C"}, Copy::kNone, {}, StartOutcome::kNothingToClose,
       nullptr, CopyAfter::kNone},
      {"a hyphen and c inside the program path counts as the switch", {"/opt/my-clients/Tamsoview"}, Copy::kHidden,
       {}, StartOutcome::kClosedRunningCopy, nullptr, CopyAfter::kEnded},
      {"and so does one inside another argument", {"Tamsoview", "--config"}, Copy::kHidden, {},
       StartOutcome::kClosedRunningCopy, nullptr, CopyAfter::kEnded},
      {"no language module: no title to look for, the module is reported", {"Tamsoview"}, Copy::kHidden,
       {false, true, false}, StartOutcome::kMissingFile, "TamsoviewDLL.dll", CopyAfter::kRunningHidden},
      {"a missing presence library is reported", {"Tamsoview"}, Copy::kNone, {true, false, false},
       StartOutcome::kMissingFile, "Tamsostat.dll", CopyAfter::kNone},
      {"the files are looked for in the current directory, not in the program's own folder", {"Tamsoview"},
       Copy::kNone, {true, false, false}, StartOutcome::kMissingFile, "Tamsostat.dll", CopyAfter::kNone, true},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.why);
    std::unique_ptr<RunningCopy> copy;
    HWND copyWindow = nullptr;
    if (c.copy == Copy::kHidden) {
      copy = std::make_unique<RunningCopy>(std::vector<std::string>{"-T"});
      copyWindow = copy->WaitForWindow();
      ASSERT_NE(copyWindow, nullptr);
      // "-T" hides it once its initialisation has shown it; the title is
      // found before that, so wait until it has stayed hidden a while.
      int hiddenPolls = 0;
      for (int i = 0; i < 500 && hiddenPolls < 50; ++i) {
        hiddenPolls = IsWindowVisible(copyWindow) ? 0 : hiddenPolls + 1;
        usleep(10000);
      }
      ASSERT_FALSE(IsWindowVisible(copyWindow));
    }
    ProgramFolder folder(c.layout);
    ProgramFolder complete({});
    const StartRecord record = c.startedElsewhere ? RunStart(complete.path(), c.commandLine, nullptr, folder.path())
                                                  : RunStart(folder.path(), c.commandLine);
    EXPECT_EQ(record.outcome, c.outcome);
    EXPECT_EQ(record.mainDialogRan, c.outcome == StartOutcome::kRanMainDialog);
    if (c.missingFile == nullptr) {
      EXPECT_TRUE(record.boxes.empty());
    } else {
      ASSERT_EQ(record.boxes.size(), 1u);
      // Text 2268 with the name appended, caption 2163, a warning with OK;
      // without the language module both texts are empty.
      const bool module = c.layout.languageModule;
      EXPECT_EQ(record.boxes[0].text, (module ? EnglishText(IDS_MISSING_FILE_TEXT) : "") + c.missingFile);
      EXPECT_EQ(record.boxes[0].caption, module ? EnglishText(IDS_MISSING_FILE_CAPTION) : "");
      EXPECT_EQ(record.boxes[0].type, MB_ICONWARNING | MB_OK);
    }
    switch (c.copyAfter) {
      case CopyAfter::kNone:
        break;
      case CopyAfter::kEnded:
        EXPECT_EQ(copy->WaitForExit(RunningCopy::kUntilItEnds), 0);
        break;
      case CopyAfter::kRunningShown:
      case CopyAfter::kRunningHidden:
        EXPECT_EQ(IsWindowVisible(copyWindow) != FALSE, c.copyAfter == CopyAfter::kRunningShown);
        EXPECT_EQ(copy->WaitForExit(0), -1);
        break;
    }
  }
}

TEST_F(StartupTest, AnotherUserCannotReachTheRunningCopy) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
  RunningCopy copy({"-T"});
  HWND window = copy.WaitForWindow();
  ASSERT_NE(window, nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // As "nobody": neither the per-user folder nor the copy's socket opens.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    win32::xproc::Request request{};
    request.kind = win32::xproc::RequestKind::kPostMessage;
    request.message = WM_EXIT_UTILITY;
    const bool reached = win32::xproc::Ask(copy.pid(), request).has_value();
    _exit(reached || !win32::xproc::WindowProcesses().empty() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(copy.WaitForExit(300), -1);  // still running
  // The same user can end it.
  EXPECT_TRUE(PostMessage(window, WM_EXIT_UTILITY, 0, 0));
  EXPECT_EQ(copy.WaitForExit(RunningCopy::kUntilItEnds), 0);
}

// A copy runs on one machine; a start on another machine of the same user
// finds no running copy there and runs its own main dialog, and leaves the
// first copy hidden. Back on the first machine a start finds it again.
TEST_F(StartupTest, ACopyOnAnotherMachineIsNotTheRunningCopy) {
  RunningCopy copy({"-T"});
  HWND window = copy.WaitForWindow();
  ASSERT_NE(window, nullptr);
  char pattern[] = "/tmp/tamsoview-other-machine-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string other = pattern;
  win32::SetRegistryMachineRoot(other);
  ProgramFolder folder({});
  const StartRecord elsewhere = RunStart(folder.path(), {"Tamsoview"});
  EXPECT_EQ(elsewhere.outcome, StartOutcome::kRanMainDialog);
  EXPECT_EQ(FindWindowA(nullptr, EnglishText(IDS_MAIN_TITLE).c_str()), nullptr);
  win32::SetRegistryMachineRoot(machineRoot_);
  std::error_code ignored;
  std::filesystem::remove_all(other, ignored);
  EXPECT_EQ(copy.WaitForExit(0), -1);  // still running
  HWND again = FindWindowA(nullptr, EnglishText(IDS_MAIN_TITLE).c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(PostMessage(again, WM_EXIT_UTILITY, 0, 0));
  EXPECT_EQ(copy.WaitForExit(RunningCopy::kUntilItEnds), 0);
}

}  // namespace

namespace {

// Stands for the status page's tooltip: keeps the messages relayed to it.
class RelayRecorder : public CWnd {
 public:
  std::vector<MSG> relayed;
  LRESULT OnRelay(WPARAM, LPARAM lParam) {
    relayed.push_back(*reinterpret_cast<const MSG*>(lParam));
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RelayRecorder, CWnd)
  ON_MESSAGE(TTM_RELAYEVENT, OnRelay)
END_MESSAGE_MAP()

TEST_F(StartupTest, MessagesOfTheRelayWindowAndItsChildrenReachTheTooltip) {
  CUtilityApp app;
  CWnd page, child, unrelated;
  RelayRecorder tooltip;
  ASSERT_TRUE(page.CreateEx(0, "page", WS_POPUP, RECT{0, 0, 50, 50}, nullptr, 0));
  ASSERT_TRUE(child.CreateEx(0, "", WS_CHILD, RECT{0, 0, 10, 10}, &page, 1128));
  ASSERT_TRUE(unrelated.CreateEx(0, "other", WS_POPUP, RECT{0, 0, 50, 50}, nullptr, 0));
  ASSERT_TRUE(tooltip.CreateEx(0, "tip", WS_POPUP, RECT{0, 0, 5, 5}, nullptr, 0));
  g_hTooltipRelayWindow = page.m_hWnd;
  g_pTooltipRelayControl = &tooltip;
  page.PostMessage(WM_MOUSEMOVE, 0, 0x00050004);
  child.PostMessage(WM_MOUSEMOVE, 0, 0);
  unrelated.PostMessage(WM_MOUSEMOVE, 0, 0);
  QApplication::processEvents();
  ASSERT_EQ(tooltip.relayed.size(), 2u);
  EXPECT_EQ(tooltip.relayed[0].hwnd, page.m_hWnd);
  EXPECT_EQ(tooltip.relayed[0].lParam, 0x00050004);
  EXPECT_EQ(tooltip.relayed[1].hwnd, child.m_hWnd);
  // With no relay control set nothing is relayed.
  g_pTooltipRelayControl = nullptr;
  page.PostMessage(WM_MOUSEMOVE, 0, 0);
  QApplication::processEvents();
  EXPECT_EQ(tooltip.relayed.size(), 2u);
  g_hTooltipRelayWindow = nullptr;
}

}  // namespace
