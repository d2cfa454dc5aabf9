// Tamsoview's main dialog: its window as template 102 lays it out (checked
// by geometry and saved as an image), the options it keeps, its private
// messages and one-shot timers on virtual time, and its exit sequences.
#include <dirent.h>

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QFontMetrics>

#include "platform/afx/messages/private_messages.h"
#include "platform/afx/resources/resources.h"
#include "platform/afx/desktop/shell_notify_icon.h"
#include "platform/afx/messages/window_timers.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/tests/run_folder.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/registry/registry.h"
#include "utility/shell/app/tamsoview_resources.h"
#include "utility/shell/tests/shell_fixture.h"
#include "utility/shell/app/utility_globals.h"

namespace {

// Keeps the tray icons it is given, as a notification area would.
class RecordingTray : public afx::TrayHost {
 public:
  BOOL Apply(DWORD message, const NOTIFYICONDATAA& data) override {
    messages.push_back(message);
    if (message == NIM_ADD) shown = true;
    if (message == NIM_DELETE) shown = false;
    last = data;
    return TRUE;
  }
  std::vector<DWORD> messages;
  bool shown = false;
  NOTIFYICONDATAA last{};
};

// The process's threads apart from the workers of Qt's own thread pool,
// which Qt keeps for its image conversions and ends when idle, and apart
// from threads already on their way out: the kernel wakes a joining
// thread before it takes the joined one off the process's task list, so a
// thread joined just now can still be listed for a moment, marked exiting
// (PF_EXITING in its flags) from the start of its exit on.
int ThreadCount() {
  constexpr unsigned long kExiting = 0x4;
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      // "tid (name) state ppid pgrp session tty tpgid flags ..."
      char stat[512] = {};
      FILE* file = std::fopen((std::string("/proc/self/task/") + e->d_name + "/stat").c_str(), "r");
      if (file == nullptr) continue;  // gone since the listing
      const size_t length = std::fread(stat, 1, sizeof stat - 1, file);
      std::fclose(file);
      const std::string text(stat, length);
      const size_t open = text.find('('), close = text.rfind(')');
      if (open == std::string::npos || close == std::string::npos || close < open) continue;
      unsigned long flags = 0;
      if (std::sscanf(text.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %lu", &flags) != 1) continue;
      if ((flags & kExiting) != 0) continue;
      if (text.substr(open + 1, close - open - 1) != "Thread (pooled)") count++;
    }
    closedir(dir);
  }
  return count;
}

class MainDialogTest : public ShellTest {
 public:
  void SetUp() override {
    ShellTest::SetUp();
    afx::SetTrayHost(&tray);
  }
  void TearDown() override {
    afx::SetTrayHost(nullptr);
    afx::SetTimeSource(nullptr);
    ShellTest::TearDown();
  }
  void SetOption(HKEY root, const char* key, const char* name, DWORD value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyEx(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
    if (name != nullptr) RegSetValueEx(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(h);
  }
  std::optional<DWORD> Option(const char* name) {
    HKEY h = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
    DWORD value = 0, size = sizeof value, type = 0;
    const LONG r = RegQueryValueEx(h, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(h);
    if (r != ERROR_SUCCESS) return std::nullopt;
    return value;
  }
  RecordingTray tray;
  ProgramFolder folder{{}};
};

TEST_F(MainDialogTest, WindowLooksAsTheTemplateSays) {
  QRect client, banner;
  bool frameVisible = true, bannerVisible = false;
  QImage image;
  std::string title;
  QFont font;
  const StartRecord record = RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& dialog) {
    QApplication::processEvents();
    title = dialog.GetWindowTextString();
    font = dialog.GetWidget()->font();
    client = dialog.GetWidget()->rect();
    frameVisible = dialog.GetDlgItem(IDC_SHEET_PLACEHOLDER)->IsWindowVisible();
    CWnd* bannerWindow = dialog.GetDlgItem(IDC_BANNER);
    bannerVisible = bannerWindow->IsWindowVisible();
    banner = bannerWindow->GetWidget()->geometry();
    image = dialog.GetWidget()->grab().toImage();
    dialog.PostMessage(WM_EXIT_UTILITY, 0, 0);
  });
  ASSERT_TRUE(record.mainDialogRan);
  EXPECT_EQ(title, EnglishText(IDS_MAIN_TITLE));
  EXPECT_EQ(font.family(), "Arial");

  // Dialog units from the font's base units, as Windows converts them.
  const QFontMetrics metrics(font);
  const int averageWidth =
      (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
  const int height = metrics.ascent() + metrics.descent();
  auto px = [&](int units, int base, int divisor) { return (units * base + divisor / 2) / divisor; };
  EXPECT_EQ(client.size(), QSize(px(446, averageWidth, 4), px(271, height, 8)));
  EXPECT_EQ(banner, QRect(QPoint(px(13, averageWidth, 4), px(7, height, 8)),
                          QPoint(px(13 + 314, averageWidth, 4) - 1, px(7 + 17, height, 8) - 1)));
  EXPECT_TRUE(bannerVisible);
  EXPECT_FALSE(frameVisible);  // the sheet's placeholder is not shown

  const std::string picture = tamso_testing::RunFolder(TAMSO_TEST_OUTPUT_DIR) + "/tamsoview_main_dialog.png";
  ASSERT_TRUE(image.save(QString::fromStdString(picture)));
  // The banner is painted where its control stands, the rest is the dialog's face.
  const QImage bannerImage = afx::BitmapImage(afx::FindBitmap(IDB_BANNER));
  const QPoint inside = banner.topLeft() + QPoint(2, banner.height() / 2);
  EXPECT_EQ(image.pixelColor(inside), bannerImage.pixelColor(2, banner.height() / 2));
  EXPECT_NE(image.pixelColor(client.bottomRight() - QPoint(4, 4)), image.pixelColor(inside));
}

TEST_F(MainDialogTest, OptionsTable) {
  const struct {
    const char* why;
    std::function<void(MainDialogTest&)> before;
    bool trayShown;
    bool showAll;
    bool pcmciaDisabled;
    std::optional<DWORD> systray, autoConnect, showAllValue;
  } cases[] = {
      {"first start: the key is made with its defaults", [](MainDialogTest&) {}, true, false, false, 1, 1, 0},
      {"systray 0: no tray icon",
       [](MainDialogTest& t) { t.SetOption(HKEY_CURRENT_USER, kOptionsKey, kOptionSystray, 0); }, false, false,
       false, 0, 1, std::nullopt},
      {"showall 1 of an existing key; missing values are written 1",
       [](MainDialogTest& t) { t.SetOption(HKEY_CURRENT_USER, kOptionsKey, kOptionShowAll, 1); }, true, true, false,
       1, 1, 1},
      {"PCMCIA service disabled",
       [](MainDialogTest& t) { t.SetOption(HKEY_LOCAL_MACHINE, kPcmciaServiceKey, kPcmciaStartValue, 4); }, true,
       false, true, 1, 1, 0},
      {"PCMCIA service on demand",
       [](MainDialogTest& t) { t.SetOption(HKEY_LOCAL_MACHINE, kPcmciaServiceKey, kPcmciaStartValue, 3); }, true,
       false, false, 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    HKEY root = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &root) == ERROR_SUCCESS) {
      RegDeleteKey(root, "Orvane\\OrvaneWireless");
      RegDeleteKey(root, "Orvane");
      RegCloseKey(root);
    }
    HKEY services = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services", 0, KEY_ALL_ACCESS, &services) ==
        ERROR_SUCCESS) {
      RegDeleteKey(services, "PCMCIA");
      RegCloseKey(services);
    }
    c.before(*this);
    tray = RecordingTray{};
    bool trayShown = false, showAll = false, pcmcia = false;
    RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& dialog) {
      trayShown = tray.shown;
      showAll = g_bShowAll;
      pcmcia = g_bPcmciaDisabled;
      dialog.PostMessage(WM_EXIT_UTILITY, 0, 0);
    });
    EXPECT_EQ(trayShown, c.trayShown);
    EXPECT_EQ(showAll, c.showAll);
    EXPECT_EQ(pcmcia, c.pcmciaDisabled);
    EXPECT_EQ(Option(kOptionSystray), c.systray);
    EXPECT_EQ(Option(kOptionAuto), c.autoConnect);
    EXPECT_EQ(Option(kOptionShowAll), c.showAllValue);
  }
}

TEST_F(MainDialogTest, PrivateMessagesAndOneShotTimersOnVirtualTime) {
  afx::VirtualTimeSource clock;
  afx::SetTimeSource(&clock);
  RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
    const HWND h = d.m_hWnd;
    // The first connection check 2 s after start-up, once.
    EXPECT_TRUE(afx::HasWindowTimer(h, kConnectionCheckTimer));
    clock.Advance(1999);
    EXPECT_TRUE(afx::HasWindowTimer(h, kConnectionCheckTimer));
    clock.Advance(1);
    EXPECT_FALSE(afx::HasWindowTimer(h, kConnectionCheckTimer));

    // A connection notice checks after 1 s; a check request after 2 s.
    d.SendMessage(WM_CONNECTION_NOTICE, 1, 0);
    clock.Advance(1000);
    EXPECT_FALSE(afx::HasWindowTimer(h, kConnectionCheckTimer));
    d.SendMessage(WM_CHECK_CONNECTION, 0, 0);
    clock.Advance(1000);
    EXPECT_TRUE(afx::HasWindowTimer(h, kConnectionCheckTimer));
    clock.Advance(1000);
    EXPECT_FALSE(afx::HasWindowTimer(h, kConnectionCheckTimer));

    // A join keeps a copy of the sender's name and processes it 5 s later.
    {
      std::string name = "Home network";
      d.SendMessage(WM_NETWORK_JOINED, 2, reinterpret_cast<LPARAM>(name.c_str()));
      name.assign(name.size(), '#');
    }
    EXPECT_EQ(d.JoinedProfileName(), "Home network");
    EXPECT_EQ(d.PendingJoinNotice(), 2);
    clock.Advance(5000);
    EXPECT_FALSE(afx::HasWindowTimer(h, kJoinNoticeTimer));
    d.SendMessage(WM_NETWORK_JOINED, 0, 0);
    EXPECT_EQ(d.JoinedProfileName(), "");

    // The tray icon follows the tray state; hidden, the record still does.
    const struct {
      WPARAM state;
      UINT icon;
    } states[] = {{1, IDI_TRAY_WORKING}, {0, IDI_TRAY_PROBLEM}, {static_cast<WPARAM>(-1), IDI_TRAY_NO_CONNECTION}};
    for (const auto& s : states) {
      tray.messages.clear();
      d.SendMessage(WM_TRAY_STATE, s.state, 0);
      EXPECT_EQ(d.TrayRecord().hIcon, AfxLoadIcon(s.icon));
      EXPECT_EQ(tray.messages, std::vector<DWORD>{NIM_MODIFY});
      EXPECT_EQ(tray.last.uCallbackMessage, WM_TRAY_NOTIFY);
    }
    d.SendMessage(WM_SHOW_TRAY_ICON, 0, 0);
    EXPECT_FALSE(tray.shown);
    tray.messages.clear();
    d.SendMessage(WM_TRAY_STATE, 1, 0);
    EXPECT_TRUE(tray.messages.empty());
    EXPECT_EQ(d.TrayRecord().hIcon, AfxLoadIcon(IDI_TRAY_WORKING));
    d.SendMessage(WM_SHOW_TRAY_ICON, 1, 0);
    EXPECT_TRUE(tray.shown);

    d.SendMessage(WM_PROFILE_PAGE_CHANGED, 1, 0);
    EXPECT_TRUE(d.BalloonsSuppressed());
    d.SendMessage(WM_ZERO_CONFIG_STATE, 1, 0);
    EXPECT_TRUE(d.ZeroConfigActive());
    d.SendMessage(WM_ZERO_CONFIG_STATE, 0, 0);
    EXPECT_FALSE(d.ZeroConfigActive());

    // The close box only hides the window; the program goes on.
    d.SendMessage(WM_CLOSE, 0, 0);
    EXPECT_FALSE(d.IsWindowVisible());
    EXPECT_TRUE(d.InModalLoop());
    d.PostMessage(WM_EXIT_UTILITY, 0, 0);
  });
  afx::SetTimeSource(nullptr);  // before the clock goes
}

TEST_F(MainDialogTest, TrayStartNeverShowsTheWindow) {
  bool visibleAfterStart = true;
  RunStart(folder.path(), {"Tamsoview", "-t"}, [&](CUtilityDlg& d) {
    QApplication::processEvents();
    visibleAfterStart = d.IsWindowVisible() && d.GetWidget()->x() > -1000;
    d.PostMessage(WM_EXIT_UTILITY, 0, 0);
  });
  EXPECT_FALSE(visibleAfterStart);
  EXPECT_TRUE(tray.messages.size() >= 1 && tray.messages.front() == NIM_ADD);
}

TEST_F(MainDialogTest, ExitSequences) {
  HMODULE library = LoadLibraryA("ScriptedClientLibrary.dll");
  ASSERT_NE(library, nullptr);
  auto closeCalls = win32::ProcAddress<int (*)()>(library, "ScriptedCloseCalls");
  auto closeHandle = win32::ProcAddress<TamsoApiHandle* (*)()>(library, "ScriptedCloseHandle");
  auto reset = win32::ProcAddress<void (*)()>(library, "ScriptedReset");
  const struct {
    const char* how;
    std::function<void(CUtilityDlg&)> act;
    int closeApiCalls;
    bool presenceFreed;
    bool trayIconDeleted;
  } cases[] = {
      {"tray exit command", [](CUtilityDlg& d) { d.SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0); }, 1, true, true},
      {"second start with -C: short exit", [](CUtilityDlg& d) { d.PostMessage(WM_EXIT_UTILITY, 0, 0); }, 0, false,
       true},
      // The framework's own dialog key: the dialog just ends; the client API,
      // the presence library and the tray icon go with the process.
      {"Escape: the framework's dialog key ends the dialog", [](CUtilityDlg& d) {
         QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(d.GetWidget(), &key);
       }, 0, false, false},
  };
  // Qt starts its own helper threads with the first window it shows, and
  // the one clock its dispatcher and watch threads the first time a timer
  // is scheduled on it, both for the process's life: start them before
  // counting.
  {
    QWidget warmUp;
    warmUp.show();
    QApplication::processEvents();
    kernel::Clock& clock = kernel::Clock::Get();
    clock.Cancel(clock.ScheduleAt(kernel::Clock::kForever, [] {}));
  }
  const int threadsBefore = ThreadCount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    reset();
    tray = RecordingTray{};
    g_hAdapterLibrary = library;
    HMODULE presence = nullptr;
    RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
      presence = d.PresenceModule();
      c.act(d);
    });
    EXPECT_NE(presence, nullptr);
    EXPECT_EQ(closeCalls(), c.closeApiCalls);
    if (c.closeApiCalls > 0) {
      EXPECT_EQ(closeHandle(), &g_hClientApi);
    }
    EXPECT_EQ(tray.shown, !c.trayIconDeleted);
    EXPECT_EQ(tray.messages.back() == NIM_DELETE, c.trayIconDeleted);
    if (!c.presenceFreed && presence != nullptr) FreeLibrary(presence);  // what process end would do
    EXPECT_EQ(ThreadCount(), threadsBefore);  // the window server stops with the program
  }
  g_hAdapterLibrary = nullptr;
  FreeLibrary(library);
}

}  // namespace
