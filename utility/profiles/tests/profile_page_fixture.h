// The fixture of the profile page tests: the scripted profile library
// bound as Tamsolib in a program folder of its own, records and network
// entries for its store, the program run with the profile list page
// shown, and the answering of a modal dialog by its caption.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/afx/messages/message_pump.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/windows/widget_access.h"
#include "platform/afx/messages/window_timers.h"
#include "platform/win32/processes/library_loader.h"
#include "utility/profiles/confirm_dlgs.h"
#include "utility/profiles/my_connections.h"
#include "utility/profiles/profile_order_file.h"
#include "utility/shell/tests/shell_fixture.h"
#include "utility/shell/app/utility_globals.h"


namespace profile_tests {


namespace fs = std::filesystem;
using Names = std::vector<std::string>;

inline WirelessProfile Profile(const std::string& name, const std::string& ssid, const std::string& bssid = "",
                        bool autoConnect = false, int encryption = 0, int auth = 0, int type = 0) {
  WirelessProfile p;
  std::memset(&p, 0, sizeof p);
  p.wVersion = kWirelessProfileVersion;
  std::snprintf(p.szProfileName, sizeof p.szProfileName, "%s", name.c_str());
  std::snprintf(p.szSsid, sizeof p.szSsid, "%s", ssid.c_str());
  std::snprintf(p.szBssid, sizeof p.szBssid, "%s", bssid.c_str());
  p.bAutoConnect = autoConnect ? 1 : 0;
  p.nEncryption = encryption;
  p.nAuthMode = auth;
  p.nNetworkType = type;
  p.bInUse = 1;
  return p;
}

inline NetworkEntry Entry(const char* ssid, const char* bssid, int rssi, int encryption = 0, int auth = 0) {
  NetworkEntry e;
  std::memset(&e, 0, sizeof e);
  std::snprintf(e.szSsid, sizeof e.szSsid, "%s", ssid);
  std::snprintf(e.szBssid, sizeof e.szBssid, "%s", bssid);
  e.nRssi = rssi;
  e.nEncryption = encryption;
  e.nAuthMode = auth;
  e.cChannel = 6;
  return e;
}

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A program folder with the language module, the scripted presence library
// and the scripted profile library as Tamsolib.
class ProfileFolder {
 public:
  explicit ProfileFolder(const char* library) {
    char pattern[] = "/tmp/tamsoview-profiles-XXXXXX";
    path_ = mkdtemp(pattern);
    const fs::path bin = BuildProgramFolder();
    fs::create_symlink(bin / "TamsoviewDLL.dll", fs::path(path_) / "TamsoviewDLL.dll");
    fs::create_symlink(bin / "ScriptedPresenceLibrary.dll", fs::path(path_) / "Tamsostat.dll");
    fs::create_symlink(bin / library, fs::path(path_) / "Tamsolib.dll");
  }
  ~ProfileFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class ProfileListTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The page's buttons are tested here, not the main dialog's automatic
    // connection (which would join a profile marked for it while a test
    // waits on a dialog).
    HoldConnectionChecks();
    InstallBrandCardOnXp();
    win32::SetProgramFolder("");
    for (const char* name : {"ScriptedProfileLibrary.dll", "ScriptedProfileReadOnly.dll"}) {
      HMODULE module = LoadLibraryA(name);
      ASSERT_NE(module, nullptr) << name;
      win32::ProcAddress<void (*)()>(module, "ScriptedReset")();
      modules_.push_back(module);
    }
    module_ = modules_[0];
    g_nLanguageIndex = kLanguageEnglish;
  }
  template <typename Fn>
  Fn Get(const char* name) {
    return win32::ProcAddress<Fn>(module_, name);
  }
  void Store(const std::vector<WirelessProfile>& profiles) {
    Get<void (*)(const WirelessProfile*, int)>("ScriptedSetProfiles")(profiles.data(), int(profiles.size()));
  }
  void Networks(const std::vector<NetworkEntry>& entries) {
    Get<void (*)(const NetworkEntry*, int)>("ScriptedSetNetworks")(entries.data(), int(entries.size()));
  }
  void Connection(const NetworkEntry* entry) { Get<void (*)(const NetworkEntry*)>("ScriptedSetConnection")(entry); }
  std::string TakeLog() {
    char log[8192] = {};
    Get<void (*)(char*, size_t)>("ScriptedTakeLog")(log, sizeof log);
    return log;
  }

  // Runs the program with the profile list page shown after its first
  // refresh; `body` gets the page. Message boxes are recorded.
  void Run(const std::function<void(CUtilityDlg&, CMyConnections&)>& body,
           const char* library = "ScriptedProfileLibrary.dll") {
    ProfileFolder folder(library);
    folder_ = folder.path();
    if (!orderFile_.empty()) std::ofstream(folder_ + "/order.txt", std::ios::binary) << orderFile_;
    // The program folder is the folder the program starts in.
    const fs::path started = fs::current_path();
    fs::current_path(folder_);
    const StartRecord record = RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
      d.StatusPage().WaitForScan();
      EXPECT_TRUE(d.PropertySheet()->SetActivePage(1));
      CMyConnections& page = d.ProfilesPage();
      WaitForRefresh(page);
      EXPECT_TRUE(page.AdapterPresent());
      body(d, page);
      d.PostMessage(WM_EXIT_UTILITY, 0, 0);
    });
    fs::current_path(started);
    boxes_ = record.boxes;
  }
  static void WaitForRefresh(CMyConnections& page) {
    afx::PumpUntil([&] { return !afx::HasWindowTimer(page.m_hWnd, kProfileRefreshNowTimer); }, afx::kNoTimeLimit);
  }
  static Names RowNames(CMyConnections& page) {
    Names names;
    for (const ConnectionRow& row : page.Rows()) names.push_back(row.strProfileName);
    return names;
  }
  static void Select(CMyConnections& page, std::vector<int> selected) {
    CListCtrlEx& list = page.ProfileList();
    for (int i = 0; i < list.GetItemCount(); ++i) list.SetItemState(i, 0, LVIS_SELECTED);
    for (int i : selected) list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    NMHDR click{page.ProfileList().m_hWnd, IDC_PROFILE_LIST, NM_CLICK};
    NMITEMACTIVATE notice{};
    notice.hdr = click;
    notice.iItem = selected.empty() ? -1 : selected.front();
    page.SendMessage(WM_NOTIFY, IDC_PROFILE_LIST, reinterpret_cast<LPARAM>(&notice));
  }
  static void Press(CMyConnections& page, UINT id) { page.SendMessage(WM_COMMAND, id, 0); }
  static bool Enabled(CMyConnections& page, UINT id) {
    CWnd* control = page.GetDlgItem(static_cast<int>(id));
    return control != nullptr && control->IsWindowEnabled();
  }
  static ListCellInfo Cell(CMyConnections& page, int row, int logicalColumn) {
    ListCellInfo info;
    info.m_nRow = row;
    info.m_nColumn = page.ProfileList().Impl().GetShownIndex(logicalColumn);
    page.SendMessage(WM_LIST_GETCELLINFO, 0, reinterpret_cast<LPARAM>(&info));
    return info;
  }
  // Answers the next dialog with this caption once it is up: `act` gets its
  // window (and may click its controls), then the dialog ends with
  // `result`. A watcher thread looks for it on the GUI thread (which runs
  // such calls inside the dialog's loop); the answer is waited for when
  // the object goes.
  class DialogAnswer {
   public:
    DialogAnswer(std::string caption, int result, std::function<void(CWnd*)> act = nullptr)
        : watcher_([this, caption, result, act] {
            while (!answered_) {
              afx::RunOnGuiThread([&] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                  if (!widget->isVisible() || widget->windowTitle().toStdString() != caption) continue;
                  auto hwnd = reinterpret_cast<HWND>(widget->property(afx::kHandleProperty).value<quintptr>());
                  CWnd* dialog = CWnd::FromHandle(hwnd);
                  if (dialog == nullptr) continue;
                  if (act) act(dialog);
                  dialog->PostMessage(WM_COMMAND, static_cast<WPARAM>(result), 0);
                  answered_ = true;
                  return;
                }
              });
              if (!answered_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
          }) {}
    ~DialogAnswer() {
      afx::PumpUntil([this] { return answered_.load(); }, afx::kNoTimeLimit);
      watcher_.join();
      EXPECT_TRUE(answered_) << "no dialog came up";
    }

   private:
    std::atomic<bool> answered_{false};
    std::thread watcher_;
  };

  std::vector<HMODULE> modules_;
  HMODULE module_ = nullptr;
  std::string folder_;
  std::string orderFile_;
  std::vector<MessageBoxCall> boxes_;
};


}  // namespace profile_tests
