// Fixtures of Tamsoview's shell tests: a program folder laid out as an
// installed one (with chosen files left out), a real Tamsoview process as
// the copy already running, and an in-process start of the application
// object that records what it reported and what its main dialog did.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <QApplication>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "adapterlib/client/client_api.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/windows/widget_access.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/base/win_types.h"
#include "utility/shell/app/tamsoview_resources.h"
#include "utility/shell/app/utility_app.h"
#include "utility/shell/main_dialog/utility_dlg.h"

// The build's program folder (where the test itself runs from).
std::string BuildProgramFolder();
// A text of the English language module of the build.
std::string EnglishText(UINT id);

class ProgramFolder {
 public:
  // What stands as "Tamsolib.dll": nothing, the scripted library, the
  // scripted library without OpenAPI, or the scripted library that also
  // joins, leaves, stores and switches the radio.
  enum class AdapterLibrary { kNone, kScripted, kWithoutOpenApi, kJoining };
  // What stands as "Tamsostat.dll": the scripted one, the real one, or a
  // module without DeviceRemoved.
  enum class Presence { kScripted, kReal, kWithoutDeviceRemoved };
  struct Layout {
    bool languageModule = true;
    bool presenceLibrary = true;
    bool program = false;  // a copy of the Tamsoview executable
    AdapterLibrary adapterLibrary = AdapterLibrary::kNone;
    Presence presence = Presence::kScripted;  // with presenceLibrary
  };
  explicit ProgramFolder(Layout layout);
  ~ProgramFolder();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A program folder of this run's own holding the build's program files:
// a link to everything in the build's program folder but the profile order
// file, so that what the program writes into its folder stays this run's
// and two runs of one build folder side by side do not share it.
class BuildProgramCopy {
 public:
  BuildProgramCopy();
  ~BuildProgramCopy();
  BuildProgramCopy(const BuildProgramCopy&) = delete;
  BuildProgramCopy& operator=(const BuildProgramCopy&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A Tamsoview process started in its own program folder; ended at the end.
class RunningCopy {
 public:
  explicit RunningCopy(const std::vector<std::string>& arguments);
  ~RunningCopy();
  // Its main window as another process finds it by title, however long a
  // busy machine takes to start it; nullptr once the copy has ended without one.
  HWND WaitForWindow();
  // Its exit status once it has ended within the time (kUntilItEnds: no
  // bound); -1 otherwise.
  static constexpr int kUntilItEnds = -1;
  int WaitForExit(int timeoutMs);
  pid_t pid() const { return pid_; }

 private:
  ProgramFolder folder_;
  pid_t pid_ = -1;
};

struct MessageBoxCall {
  std::string text;
  std::string caption;
  UINT type;
};

struct StartRecord {
  StartOutcome outcome;
  bool mainDialogRan = false;
  std::vector<MessageBoxCall> boxes;
};

// Runs a CUtilityApp as the program's entry does, with the command line,
// from the program folder `folder` and started in `currentDirectory` (empty:
// that folder too). While the main dialog runs, `during` is called from its
// loop; by default it posts WM_EXIT_UTILITY, as a second start with "-C" would.
StartRecord RunStart(const std::string& folder, const std::vector<std::string>& commandLine,
                     const std::function<void(CUtilityDlg&)>& during = nullptr,
                     const std::string& currentDirectory = "");

// The scripted adapter library's setters and read-outs (see
// scripted_client_library.cpp), looked up in the loaded module.
struct ScriptedLibrary {
  HMODULE module;
  template <typename Fn>
  Fn Get(const char* name) {
    return win32::ProcAddress<Fn>(module, name);
  }
  void Networks(const std::vector<NetworkEntry>& entries) {
    Get<void (*)(const NetworkEntry*, int)>("ScriptedSetNetworks")(entries.data(), int(entries.size()));
  }
  void Profiles(const std::vector<WirelessProfile>& profiles) {
    Get<void (*)(const WirelessProfile*, int)>("ScriptedSetProfiles")(profiles.data(), int(profiles.size()));
  }
  void Connection(const NetworkEntry* entry) { Get<void (*)(const NetworkEntry*)>("ScriptedSetConnection")(entry); }
  void PortAuthorisation(int state) { Get<void (*)(int)>("ScriptedSetPortAuthorisation")(state); }
  int Calls(int which) { return Get<int (*)(int)>("ScriptedCalls")(which); }
  std::string Log() {
    char text[4096] = {};
    Get<void (*)(char*, size_t)>("ScriptedCallLog")(text, sizeof text);
    return text;
  }
  WirelessProfile Record(int which) {
    WirelessProfile p{};
    Get<void (*)(int, WirelessProfile*)>("ScriptedRecord")(which, &p);
    return p;
  }
  void Reset() { Get<void (*)()>("ScriptedReset")(); }
};

// The brand card of the supported-adapter table installed on a Windows XP
// (5.1) machine, as the page tests over a scripted library want it.
void InstallBrandCardOnXp();
// That card, and the scripted library loaded into `library` and reset, as
// the status page's tests start from.
void SetUpScriptedCard(ScriptedLibrary& library);

// The dialog of class D a page opened, found among the top-level windows.
template <typename D>
D* OpenDialog();

// Answers the dialog of class D once it is up (looked for at each turn of
// the loop, at most 20000 times); `opened` tells whether it came.
template <typename D>
void AnswerDialog(bool& opened, std::function<void(D&)> answer, int tries = 20000) {
  QTimer::singleShot(0, [&opened, answer, tries] {
    D* dialog = OpenDialog<D>();
    if (dialog != nullptr && dialog->InModalLoop()) {
      opened = true;
      answer(*dialog);
    } else if (tries > 0) {
      AnswerDialog<D>(opened, answer, tries - 1);
    }
  });
}

template <typename D>
D* OpenDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    const QVariant handle = widget->property(afx::kHandleProperty);
    if (!handle.isValid()) continue;
    if (auto* dialog = dynamic_cast<D*>(CWnd::FromHandle(reinterpret_cast<HWND>(handle.value<qulonglong>()))))
      return dialog;
  }
  return nullptr;
}

// Holds the main dialog's connection check off, as while the system
// sleeps, and with it the automatic connection: for the tests of a page
// whose waits would otherwise give the main dialog time to join a network
// on its own. ShellTest's set-up lets the checks run again.
void HoldConnectionChecks();

// Gives each test its own registry and a clean application state.
class ShellTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string machineRoot_;
};
