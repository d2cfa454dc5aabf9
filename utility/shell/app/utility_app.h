// CUtilityApp: Tamsoview's application object. Its start-up chooses the
// language module, keeps to one copy per user (a second start brings the
// first to the front, or with "-C" ends it), checks the files the program
// cannot run without, and runs the main dialog modally; when that ends the
// program ends. It also relays the status page's messages to its tooltip.
#pragma once

#include "platform/afx/application/win_app.h"

// What a start did; the start-up records it for the program's own report.
enum class StartOutcome {
  kRanMainDialog,
  kShowedRunningCopy,
  kClosedRunningCopy,
  kNothingToClose,
  kMissingFile,
};

class CUtilityApp : public CWinApp {
 public:
  CUtilityApp();
  BOOL InitInstance() override;
  // The program's exit code (g_nExitCode).
  int ExitInstance() override;
  BOOL ProcessMessageFilter(int code, LPMSG msg) override;

  StartOutcome LastOutcome() const { return m_outcome; }

 private:
  bool RequiredFilesPresent();
  StartOutcome m_outcome = StartOutcome::kNothingToClose;
};

// TTM_RELAYEVENT: a message relayed to a tooltip control.
inline constexpr UINT TTM_RELAYEVENT = 0x0407;
