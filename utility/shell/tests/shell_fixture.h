// Fixtures of Tamsoview's shell tests: a program folder laid out as an
// installed one (with chosen files left out), a real Tamsoview process as
// the copy already running, and an in-process start of the application
// object that records what it reported and what its main dialog did.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/afx/private_messages.h"
#include "platform/win32/win_types.h"
#include "utility/shell/tamsoview_resources.h"
#include "utility/shell/utility_app.h"
#include "utility/shell/utility_dlg.h"

// The build's program folder (where the test itself runs from).
std::string BuildProgramFolder();
// A text of the English language module of the build.
std::string EnglishText(UINT id);

class ProgramFolder {
 public:
  // What stands as "Tamsolib.dll": nothing, the scripted library, or the
  // scripted library without OpenAPI.
  enum class AdapterLibrary { kNone, kScripted, kWithoutOpenApi };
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

// A Tamsoview process started in its own program folder; ended at the end.
class RunningCopy {
 public:
  explicit RunningCopy(const std::vector<std::string>& arguments);
  ~RunningCopy();
  // Its main window as another process finds it by title; nullptr on time-out.
  HWND WaitForWindow();
  // Its exit status once it has ended within the time; -1 otherwise.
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

// Runs a CUtilityApp as the program's entry does, with the command line, in
// the folder. While
// the main dialog runs, `during` is called from its loop; by default it
// posts WM_EXIT_UTILITY, as a second start with "-C" would.
StartRecord RunStart(const std::string& folder, const std::vector<std::string>& commandLine,
                     const std::function<void(CUtilityDlg&)>& during = nullptr);

// Gives each test its own registry and a clean application state.
class ShellTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string machineRoot_;
};
