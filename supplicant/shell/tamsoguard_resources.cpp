// Tamsoguard's built-in resources; see tamsoguard_resources.h.
#include "supplicant/shell/tamsoguard_resources.h"

#include <mutex>

#include "platform/afx/dialogs/dialog_template.h"
#include "platform/win32/resources/string_resources.h"

namespace {

constexpr StringResource kStrings[] = {
    {IDR_MAINFRAME, "Tamsoguard"},
    {IDS_TRAY_TIP, "Wireless LAN"},
    {IDS_UTILITY_TITLE, "ZEPHRIX Wireless LAN Uitily"},
    {0, nullptr},
};

}  // namespace

// The program's own string table, found through GetModuleHandle(nullptr).
extern "C" __attribute__((visibility("default"))) const StringResource* TamsoStringResources() { return kStrings; }

void RegisterTamsoguardResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    afx::RegisterDialogTemplate({IDD_ABOUTBOX, 0, 0, 170, 62, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
                                 "About ZpxWake", "MS Sans Serif", 8,
                                 {
                                     {afx::kStaticClass, 0xFFFF, "ZpxWake Version 3.50", 40, 10, 119, 8,
                                      WS_CHILD | WS_VISIBLE | SS_LEFT},
                                     {afx::kButtonClass, IDOK, "OK", 113, 41, 50, 14,
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                 }});
  });
}
