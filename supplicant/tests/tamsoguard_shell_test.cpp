// Tamsoguard's shell: the frame and its title, the watcher's cadence on the
// view's 500 ms ticks after a start and after device changes, the close
// request, the "DeviceID" setting, and a second start of the program in its
// own process (raising the running copy and ending, or closing it with 'Q').
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/afx/application/control_bars.h"
#include "platform/afx/dialogs/menus.h"
#include "platform/afx/input/keyboard.h"
#include "platform/afx/messages/device_change.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/resources/resources.h"
#include "platform/afx/messages/window_timers.h"
#include "platform/afx/windows/wnd.h"
#include "platform/kernel/clock/clock.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/tests/registry_fixture.h"
#include "supplicant/shell/adapter_enumeration.h"
#include "supplicant/shell/adapter_select_dlg.h"
#include "supplicant/tests/adapter_tree.h"
#include "supplicant/shell/main_frame.h"
#include "supplicant/shell/tamsoguard_resources.h"
#include "supplicant/shell/zpxwake_app.h"
#include "supplicant/shell/zpxwake_doc.h"
#include "supplicant/shell/zpxwake_view.h"

extern char** environ;

namespace {

constexpr GUID kLanClass = {0xAD498944, 0x762F, 0x11D0, {0x8D, 0xCB, 0x00, 0xC0, 0x4F, 0xC3, 0x35, 0x8C}};

// The view with the adapter look-ups replaced: the watcher's runs are
// recorded with the rescan counter they ran at, and the first adapter
// "arrives" after a number of looks.
class RecordingView : public CZpxWakeView {
  DECLARE_DYNCREATE(RecordingView)
 public:
  static inline std::vector<int> runs;
  static inline int looksBeforeAdapter = 0;
  static inline int looks = 0;

 protected:
  void WatchAdapters() override { runs.push_back(RescanCounter()); }
  size_t CountAdapters() override { return looks++ < looksBeforeAdapter ? 0 : 1; }
};
IMPLEMENT_DYNCREATE(RecordingView, CZpxWakeView)

class TamsoguardShellTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    RegisterTamsoguardResources();
    AfxSetResourceHandle(GetModuleHandle(nullptr));
    afx::SetTimeSource(&time_);
    RecordingView::runs.clear();
    RecordingView::looks = 0;
    RecordingView::looksBeforeAdapter = 0;
    g_nOsClass = 0;
  }
  void TearDown() override {
    docTemplate_.reset();
    afx::SetTimeSource(nullptr);
    AfxSetResourceHandle(nullptr);
    set_hardware_id_override("");
    RegistryFixture::TearDown();
  }

  // Opens the document as the program's start does.
  CMainFrame* Start() {
    docTemplate_ = std::make_unique<CSingleDocTemplate>(IDR_MAINFRAME, RUNTIME_CLASS(CZpxWakeDoc),
                                                        RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(RecordingView));
    EXPECT_NE(docTemplate_->OpenDocumentFile(nullptr), nullptr);
    return static_cast<CMainFrame*>(docTemplate_->GetFrame());
  }

  afx::VirtualTimeSource time_;
  std::unique_ptr<CSingleDocTemplate> docTemplate_;
};

TEST_F(TamsoguardShellTest, FrameTitleAndSystemClass) {
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetWindowTextString(), kRunningTitle);
  EXPECT_TRUE(frame->IsWindowVisible());
  EXPECT_EQ(FindWindow(nullptr, kRunningTitle), frame->GetSafeHwnd());
  // The machine's default system is of the NT family 5.x.
  EXPECT_EQ(g_nOsClass, 3);
  for (auto [major, osClass] : std::vector<std::pair<DWORD, int>>{{3, 1}, {4, 2}, {5, 3}, {6, 3}})
    EXPECT_EQ(OsClassOfMajorVersion(major), osClass) << major;
  // Suspend is allowed.
  EXPECT_EQ(frame->SendMessage(WM_POWERBROADCAST, 0, 0), TRUE);
}

TEST_F(TamsoguardShellTest, WatcherRunsOnceAtStartAndEightTimesAfterEachDeviceChange) {
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  time_.Advance(5000);
  EXPECT_EQ(RecordingView::runs, std::vector<int>{1});

  // A device change of the adapters' class reaches the frame.
  EXPECT_EQ(afx::DeliverDeviceInterfaceEvent(DBT_DEVICEARRIVAL, kLanClass, "\\\\?\\card"), 1);
  time_.Advance(30 * 500);
  const std::vector<int> afterChange = {1, 22, 19, 16, 13, 10, 7, 4, 1};
  EXPECT_EQ(RecordingView::runs, afterChange);

  // A change in the middle of the count starts it again at 22.
  RecordingView::runs.clear();
  frame->SendMessage(WM_DEVICECHANGE, 0x0007, 0);
  time_.Advance(4 * 500);  // 22, 21, 20, 19
  frame->SendMessage(WM_DEVICECHANGE, 0x0007, 0);
  time_.Advance(30 * 500);
  const std::vector<int> restarted = {22, 19, 22, 19, 16, 13, 10, 7, 4, 1};
  EXPECT_EQ(RecordingView::runs, restarted);
}

TEST_F(TamsoguardShellTest, TimerStartsOnlyOnceAnAdapterIsThere) {
  kernel::Clock::Get().SetMode(kernel::ClockMode::Virtual);
  RecordingView::looksBeforeAdapter = 3;
  const uint64_t before = kernel::Clock::Get().Now();
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  // Three empty looks, a second apart on the clock, then the timer.
  EXPECT_EQ(RecordingView::looks, 4);
  EXPECT_GE(kernel::Clock::Get().Now() - before, 3'000'000'000u);
  auto* view = frame->GetActiveView();
  EXPECT_TRUE(afx::HasWindowTimer(view->GetSafeHwnd(), kWatchTimer));
  kernel::Clock::Get().SetMode(kernel::ClockMode::Real);
}

TEST_F(TamsoguardShellTest, CloseRequestEndsTheFrameAndTheTicks) {
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  time_.Advance(500);
  ASSERT_EQ(RecordingView::runs.size(), 1u);
  frame->SendMessage(WM_DEVICECHANGE, 0, 0);
  frame->SendMessage(WM_TAMSOGUARD_CLOSE, 0, 0);
  EXPECT_EQ(frame->GetSafeHwnd(), nullptr);
  EXPECT_EQ(FindWindow(nullptr, kRunningTitle), nullptr);
  time_.Advance(30 * 500);
  EXPECT_EQ(RecordingView::runs.size(), 1u);
}

TEST_F(TamsoguardShellTest, DeviceIdSettingOfTwoCharactersOrMoreReplacesThePattern) {
  const std::string brandPattern = hardware_id_pattern();
  struct Case {
    const char* value;  // nullptr: no value
    const char* pattern;
  };
  const Case cases[] = {{nullptr, brandPattern.c_str()}, {"V", brandPattern.c_str()}, {"VE", "VE"},
                        {"PCI\\VEN_1234&DEV_0001", "PCI\\VEN_1234&DEV_0001"}};
  const std::string keyPath = "Software\\VuZAzi\\" + ProgramFolderName();
  for (const Case& c : cases) {
    set_hardware_id_override("");
    HKEY key = Create(HKEY_LOCAL_MACHINE, keyPath.c_str());
    RegDeleteValueA(key, "DeviceID");
    if (c.value != nullptr)
      RegSetValueExA(key, "DeviceID", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.value),
                     static_cast<DWORD>(strlen(c.value) + 1));
    RegCloseKey(key);
    RecordingView view;
    EXPECT_EQ(hardware_id_pattern(), c.pattern) << (c.value ? c.value : "(none)");
  }
  // The user's key is there after a start.
  HKEY user = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &user), ERROR_SUCCESS);
  if (user != nullptr) RegCloseKey(user);
}

// ---- the frame's menu bar, toolbar and status bar, by a user's clicks ----

// A click on a bar's button (a menu bar item opens its sub-menu, modally).
void Click(CWnd* button) {
  ASSERT_NE(button, nullptr);
  auto* widget = qobject_cast<QAbstractButton*>(button->GetWidget());
  ASSERT_NE(widget, nullptr);
  widget->click();
}

// The state of a command's item in a sub-menu (MFS_ bits).
UINT ItemState(HMENU menu, UINT id) {
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  GetMenuItemInfoA(menu, id, FALSE, &info);
  return info.fState;
}

// In the open sub-menu: Down to the command's row, then Enter.
bool g_picked = false;
void Pick(HMENU menu, UINT id) {
  g_picked = true;
  CWnd* popup = afx::TrackedMenuWindow();
  ASSERT_NE(popup, nullptr);
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID;
    GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
    if (info.fType & MFT_SEPARATOR) continue;
    popup->SendMessage(WM_KEYDOWN, VK_DOWN, 1);
    if (info.wID == id) break;
  }
  popup->SendMessage(WM_KEYDOWN, VK_RETURN, 1);
}

// Opens the menu bar's sub-menu at `position` by a click; `inside` runs
// while it is open, then the sub-menu is left (when `inside` chose
// nothing) and the chosen command is carried out.
void WithMenu(CMainFrame* frame, int position, const std::function<void(HMENU)>& inside) {
  ASSERT_NE(frame->GetMenuBar(), nullptr);
  HMENU sub = GetSubMenu(frame->GetMenu(), position);
  ASSERT_NE(sub, nullptr);
  bool opened = false;
  g_picked = false;
  QTimer::singleShot(0, [&] {
    opened = afx::TrackedMenuWindow() != nullptr;
    inside(sub);
    if (!g_picked && afx::TrackedMenuWindow() != nullptr)
      afx::TrackedMenuWindow()->SendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
  });
  Click(frame->GetMenuBar()->ItemButton(position));
  EXPECT_TRUE(opened) << "sub-menu " << position << " did not open";
  QCoreApplication::sendPostedEvents();
}

// Waits for the dialog titled `title` (opened by a command being carried
// out), hands it to `look` and closes it with its OK button; false when it
// never came before the command's handling returned.
void WhenDialog(const char* title, bool* seen, const std::function<void(CWnd*)>& look = {}) {
  *seen = false;
  // Looked for again at each turn of the dialog's loop (posted, as the
  // loop runs on the test's virtual time).
  auto step = std::make_shared<std::function<void()>>();
  *step = [step, title, seen, look] {
    HWND window = FindWindow(nullptr, title);
    if (window == nullptr || !IsWindowVisible(window)) {
      QTimer::singleShot(0, *step);
      afx::NoteGuiThreadWork();
      return;
    }
    *seen = true;
    CWnd* dialog = CWnd::FromHandle(window);
    if (look) look(dialog);
    if (CWnd* ok = dialog->GetDlgItem(IDOK)) qobject_cast<QAbstractButton*>(ok->GetWidget())->click();
    *step = nullptr;
  };
  QTimer::singleShot(0, *step);
  afx::NoteGuiThreadWork();
}

TEST_F(TamsoguardShellTest, MenuBarToolbarAndStatusBarCarryOutTheCommandsTheProgramHas) {
  CZpxWakeApp app;
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  app.m_pMainWnd = frame;
  CMenuBar* bar = frame->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  std::vector<std::string> titles;
  for (int i = 0; i < 4; ++i) titles.push_back(bar->ItemButton(i)->GetWindowTextString());
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&View", "&Help"}));
  EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), "Ready");

  // The menu bar above the toolbar, the status bar at the bottom, the view between.
  CWnd* view = frame->GetActiveView();
  RECT client;
  frame->GetClientRect(&client);
  auto inClient = [&](CWnd* w) {
    RECT r;
    w->GetWindowRect(&r);
    frame->ScreenToClient(&r);
    return r;
  };
  EXPECT_EQ(inClient(bar).top, 0);
  EXPECT_EQ(inClient(&frame->m_wndToolBar).top, inClient(bar).bottom);
  EXPECT_EQ(inClient(view).top, inClient(&frame->m_wndToolBar).bottom);
  EXPECT_EQ(inClient(view).bottom, inClient(&frame->m_wndStatusBar).top);
  EXPECT_EQ(inClient(&frame->m_wndStatusBar).bottom, client.bottom);

  // File: what the program carries out is enabled, the document commands
  // of a document that holds nothing are not.
  WithMenu(frame, 0, [](HMENU file) {
    for (UINT id : {ID_FILE_NEW, ID_ADAPTER_SELECT, ID_APP_EXIT}) EXPECT_FALSE(ItemState(file, id) & MFS_GRAYED) << id;
    for (UINT id : {ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_MRU_FILE1})
      EXPECT_TRUE(ItemState(file, id) & MFS_GRAYED) << id;
  });
  WithMenu(frame, 1, [](HMENU edit) {
    for (UINT id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE})
      EXPECT_TRUE(ItemState(edit, id) & MFS_GRAYED) << id;
  });
  // The toolbar's buttons follow the same commands.
  EXPECT_TRUE(frame->m_wndToolBar.CommandButton(ID_FILE_NEW)->IsWindowEnabled());
  EXPECT_TRUE(frame->m_wndToolBar.CommandButton(ID_APP_ABOUT)->IsWindowEnabled());
  EXPECT_FALSE(frame->m_wndToolBar.CommandButton(ID_FILE_OPEN)->IsWindowEnabled());
  EXPECT_FALSE(frame->m_wndToolBar.CommandButton(ID_EDIT_PASTE)->IsWindowEnabled());

  // View: the bars are checked while shown; each pick hides one and the
  // view takes its room.
  WithMenu(frame, 2, [](HMENU viewMenu) {
    EXPECT_TRUE(ItemState(viewMenu, ID_VIEW_STATUS_BAR) & MFS_CHECKED);
    Pick(viewMenu, ID_VIEW_STATUS_BAR);
  });
  EXPECT_FALSE(frame->m_wndStatusBar.IsWindowVisible());
  EXPECT_EQ(inClient(view).bottom, client.bottom);
  WithMenu(frame, 2, [](HMENU viewMenu) {
    EXPECT_FALSE(ItemState(viewMenu, ID_VIEW_STATUS_BAR) & MFS_CHECKED);
    EXPECT_TRUE(ItemState(viewMenu, ID_VIEW_TOOLBAR) & MFS_CHECKED);
    Pick(viewMenu, ID_VIEW_TOOLBAR);
  });
  EXPECT_FALSE(frame->m_wndToolBar.IsWindowVisible());
  EXPECT_EQ(inClient(view).top, inClient(bar).bottom);
  WithMenu(frame, 2, [](HMENU viewMenu) { Pick(viewMenu, ID_VIEW_STATUS_BAR); });
  EXPECT_TRUE(frame->m_wndStatusBar.IsWindowVisible());
  EXPECT_EQ(inClient(view).bottom, inClient(&frame->m_wndStatusBar).top);

  // Caps Lock pressed in the program's window: the status bar shows CAP.
  EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(1), "");
  QKeyEvent caps(QEvent::KeyPress, Qt::Key_CapsLock, Qt::NoModifier);
  QApplication::sendEvent(frame->GetWidget(), &caps);
  EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(1), "CAP");
  QApplication::sendEvent(frame->GetWidget(), &caps);
  EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(1), "");

  // Help > About, and the About button after showing the toolbar again:
  // the about box each time.
  bool about = false;
  std::string text;
  WhenDialog("About ZpxWake", &about, [&](CWnd* dialog) {
    for (CWnd* w : {dialog->GetDlgItem(0xFFFF)})
      if (w != nullptr) text = w->GetWindowTextString();
  });
  WithMenu(frame, 3, [](HMENU help) { Pick(help, ID_APP_ABOUT); });
  EXPECT_TRUE(about);
  EXPECT_EQ(text, "ZpxWake Version 3.50");
  WithMenu(frame, 2, [](HMENU viewMenu) { Pick(viewMenu, ID_VIEW_TOOLBAR); });
  WhenDialog("About ZpxWake", &about);
  Click(frame->m_wndToolBar.CommandButton(ID_APP_ABOUT));
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(about);

  // File > Exit ends the frame.
  WithMenu(frame, 0, [](HMENU file) { Pick(file, ID_APP_EXIT); });
  EXPECT_EQ(FindWindow(nullptr, kRunningTitle), nullptr);
}

TEST_F(TamsoguardShellTest, AdapterSelectionListsTheAdaptersFoundAndADoubleClickChoosesOne) {
  // No adapter: nothing is shown and nothing chosen.
  {
    CAdapterSelectDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.ChooseFirst(), IDCANCEL);
    EXPECT_EQ(g_selectedAdapter.driverKey, "");
  }
  ASSERT_TRUE(win32::RegisterDeviceClass(win32::kNetClassGuid, "Net"));
  const tamsoguard_test::AdapterFixture adapters[] = {
      {"Card", "VEN_7B5D&DEV_6A11", "ethernet", true, tamsoguard_test::kStartedDevice, true},
      {"Other maker", "VEN_1234&DEV_5678", "ethernet", true, tamsoguard_test::kStartedDevice, true},
      {"Card", "VEN_7B5D&DEV_6A11", "ethernet", true, tamsoguard_test::kStartedDevice, true},
      {"PCI Card", "VEN_7B5D&DEV_6A11", "ethernet", true, tamsoguard_test::kStartedDevice, true},
      {"Card", "VEN_7B5D&DEV_6A11", "ethernet", true, tamsoguard_test::kStartedDevice, true},
  };
  for (int i = 0; i < 5; ++i) tamsoguard_test::AddAdapter(adapters[i], 41, i + 1);

  // The brand's adapters in the order found, a repeated description numbered.
  CAdapterSelectDlg dialog;
  std::vector<std::string> shown;
  QTimer::singleShot(0, [&] {
    auto* list = dynamic_cast<CListBox*>(dialog.GetDlgItem(IDC_ADAPTER_LIST));
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->GetCount(); ++i) {
      char text[256] = {};
      list->GetText(i, text);
      shown.push_back(text);
    }
    // A double click on the second "Card".
    QWidget* w = list->GetWidget();
    const int h = static_cast<int>(list->SendMessage(LB_GETITEMHEIGHT, 0, 0));
    const QPoint row(10, 3 * h + h / 2);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick}) {
      QMouseEvent event(type, QPointF(row), QPointF(w->mapToGlobal(row)), Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(w, &event);
    }
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(shown, (std::vector<std::string>{"Card", "Card #2", "PCI Card", "Card #3"}));
  EXPECT_EQ(g_selectedAdapter.description, "Card");
  EXPECT_EQ(g_selectedAdapter.driverKey, std::string(win32::kNetClassGuid) + "\\0005");
  EXPECT_EQ(g_selectedAdapter.netCfgInstanceId, "{00000000-0000-0000-0000-000000000005}");
  EXPECT_EQ(g_selectedAdapter.exportPath, "\\Device\\{00000000-0000-0000-0000-000000000005}");

  // Without showing the dialog, the first adapter.
  CAdapterSelectDlg quiet;
  EXPECT_EQ(quiet.ChooseFirst(), IDOK);
  EXPECT_EQ(g_selectedAdapter.driverKey, std::string(win32::kNetClassGuid) + "\\0001");
}

// ---- a second start, in processes of their own ----

class Program {
 public:
  explicit Program(const std::vector<std::string>& arguments) {
    const std::string exe =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Tamsoguard").string();
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    if (posix_spawn(&pid_, raw[0], nullptr, nullptr, raw.data(), environ) != 0) pid_ = -1;
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit code, or -1 while it still runs after the time (kUntilItEnds:
  // no bound, however long a busy machine takes).
  static constexpr int kUntilItEnds = -1;
  int WaitForExit(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int status = 0;
      if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (pid_ <= 0 || (timeoutMs != kUntilItEnds && std::chrono::steady_clock::now() >= deadline)) return -1;
      QThread::msleep(10);
    }
  }
  // Ended, looked at without reaping it (WaitForExit still sees its status).
  bool Ended() const {
    siginfo_t info{};
    return pid_ <= 0 || (waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_);
  }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// The program's window by its title, however long a busy machine takes to
// show it; nullptr once the program has ended without one.
HWND WaitForWindow(const Program& program, const char* title) {
  for (;;) {
    if (HWND window = FindWindow(nullptr, title)) return window;
    if (program.Ended()) return nullptr;
    QThread::msleep(20);
  }
}

class TamsoguardSecondStartTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    // The programs share this test's machine.
    setenv("TAMSO_MACHINE_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TAMSO_MACHINE_ROOT");
    RegistryFixture::TearDown();
  }
};

TEST_F(TamsoguardSecondStartTest, QuitSwitchClosesTheRunningCopyOtherStartsRaiseItAndEnd) {
  Program first({});
  ASSERT_TRUE(first.Started());
  HWND window = WaitForWindow(first, kRunningTitle);
  ASSERT_NE(window, nullptr);

  // Another command line shows the running copy's window (hidden here
  // first) and ends; the running copy goes on.
  ShowWindow(window, SW_HIDE);
  ASSERT_FALSE(IsWindowVisible(window));
  {
    Program second({"/x"});
    EXPECT_EQ(second.WaitForExit(Program::kUntilItEnds), 0);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(first.WaitForExit(0), -1);
  }

  Program closer({"xQ"});
  EXPECT_EQ(closer.WaitForExit(Program::kUntilItEnds), 0);
  EXPECT_EQ(first.WaitForExit(Program::kUntilItEnds), 0);

  // With nothing running, 'Q' ends at once and starts nothing.
  Program alone({"-Q"});
  EXPECT_EQ(alone.WaitForExit(Program::kUntilItEnds), 0);
  EXPECT_EQ(FindWindow(nullptr, kRunningTitle), nullptr);
}

}  // namespace
