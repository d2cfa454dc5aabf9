// Tamsoguard's application object: one copy per user session (the mutex
// "Local\TAMSOGUARD"), a second start activates the running copy or, with
// 'Q' as the second character of its command line, closes it and ends; the
// single-document frame with the watcher's view.
#pragma once

#include "platform/afx/application/doc_view.h"

inline constexpr char kInstanceMutex[] = "Local\\TAMSOGUARD";
inline constexpr char kRunningTitle[] = "Orvane - Tamsoguard";
inline constexpr char kFrameworkRegistryKey[] = "Local AppWizard-Generated Applications";

class CZpxWakeApp : public CWinApp {
 public:
  CZpxWakeApp();
  BOOL InitInstance() override;
  int ExitInstance() override;
  BOOL OnCmdMsg(UINT id) override;
  BOOL HandlesCommand(UINT id) const override;

 private:
  HANDLE instanceMutex_ = nullptr;
  HMODULE resourceModule_ = nullptr;
};
