// Templates 156 (encryption settings) and 157 (new connection): the first
// page's fields above the buttons; the hidden frames give the collapsed
// size (1166), the expanded size (1167) and the advanced sheet's place
// (1168). Units are dialog units of the 8-point dialog font.
#include "utility/profiles/connection_dialog_resources.h"

#include <mutex>

#include "platform/afx/dialog_template.h"
#include "platform/afx/list_controls.h"
#include "utility/profiles/new_connection_dlg.h"
#include "utility/profiles/profile_key_dlg.h"
#include "utility/profiles/setting_enc_dlg.h"

namespace {

constexpr DWORD kDialog = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
constexpr DWORD kEdit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
constexpr DWORD kRadio = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kHiddenRadio = WS_CHILD | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kCheck = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kFrame = WS_CHILD | SS_BLACKFRAME;

constexpr int kWidth = 236;
constexpr int kButtonsTop = 126;
constexpr int kCollapsedHeight = 146;
constexpr int kSheetHeight = 248;  // the 802.1X page (225) under the sheet's tabs

// The first page of both dialogs with the SSID control given: the SSID,
// the profile name, and the key field with what follows it; the key edit
// shows dots, never the key.
std::vector<afx::ControlTemplate> FirstPage(const afx::ControlTemplate& ssid) {
  return {
      {afx::kStaticClass, IDC_SSID_LABEL, "", 7, 10, 84, 10, kLabel},
      ssid,
      {afx::kStaticClass, IDC_SSID_NOTE, "", 94, 22, 135, 10, kLabel},
      {afx::kStaticClass, IDC_PROFILE_NAME_LABEL, "", 7, 39, 84, 10, kLabel},
      {afx::kEditClass, IDC_PROFILE_NAME, "", 94, 37, 135, 12, kEdit},
      {afx::kStaticClass, IDC_PROFILE_NAME_NOTE, "", 94, 51, 135, 10, kLabel},
      {afx::kStaticClass, IDC_KEY_LABEL, "", 7, 68, 84, 10, kLabel},
      {afx::kEditClass, IDC_KEY_EDIT, "", 94, 66, 135, 12, kEdit | ES_PASSWORD},
      {afx::kButtonClass, IDC_KEY_HEX, "", 94, 82, 74, 10, kRadio | WS_GROUP},
      {afx::kButtonClass, IDC_KEY_PASS_PHRASE, "", 170, 82, 59, 10, kRadio},
      {afx::kButtonClass, IDC_KEY_128, "", 94, 94, 74, 10, kHiddenRadio | WS_GROUP},
      {afx::kButtonClass, IDC_KEY_64, "", 170, 94, 59, 10, kHiddenRadio},
      {afx::kButtonClass, IDC_PROFILE_AUTO_CONNECT, "", 7, 108, 222, 10, kCheck | WS_GROUP},
      {afx::kStaticClass, IDC_COLLAPSED_FRAME, "", 0, 0, kWidth, kCollapsedHeight, kFrame},
      {afx::kStaticClass, IDC_EXPANDED_FRAME, "", 0, 0, kWidth, kCollapsedHeight + kSheetHeight, kFrame},
      {afx::kStaticClass, IDC_SHEET_FRAME, "", 4, kButtonsTop - 2, 228, kSheetHeight, kFrame},
  };
}

void Append(std::vector<afx::ControlTemplate>& to, const std::vector<afx::ControlTemplate>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

void RegisterConnectionDialogTemplates() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::vector<afx::ControlTemplate> newConnection =
        FirstPage({afx::kEditClass, IDC_SSID, "", 94, 8, 135, 12, kEdit});
    Append(newConnection, {
        {afx::kStaticClass, IDC_NEW_CONNECTION_NOTE, "", 7, 118, 222, 8, WS_CHILD},
        {afx::kButtonClass, IDC_NEW_CONNECTION_ADVANCED, "", 7, kButtonsTop, 66, 14, kPush},
        {afx::kButtonClass, IDCANCEL, "", 85, kButtonsTop, 46, 14, kPush},
        {afx::kButtonClass, IDOK, "", 134, kButtonsTop, 46, 14, kPush},
        {afx::kButtonClass, kNewConnectionConnect, "", 183, kButtonsTop, 46, 14, kPush | BS_DEFPUSHBUTTON},
    });
    afx::RegisterDialogTemplate(
        {IDD_NEW_CONNECTION, 0, 0, kWidth, kCollapsedHeight, kDialog, 0, "", "MS Shell Dlg", 8, newConnection});

    // The SSID is shown here, not edited.
    std::vector<afx::ControlTemplate> settings =
        FirstPage({afx::kStaticClass, IDC_SSID, "", 94, 10, 135, 10, kLabel});
    Append(settings, {
        {afx::kStaticClass, IDC_SETTING_ENC_NOTE, "", 7, 118, 222, 8, WS_CHILD},
        {afx::kButtonClass, IDC_SETTING_ENC_ADVANCED, "", 7, kButtonsTop, 66, 14, kPush},
        {afx::kButtonClass, IDC_SETTING_ENC_MORE, "", 85, kButtonsTop, 46, 14, WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON},
        {afx::kButtonClass, IDCANCEL, "", 134, kButtonsTop, 46, 14, kPush},
        {afx::kButtonClass, IDOK, "", 183, kButtonsTop, 46, 14, kPush | BS_DEFPUSHBUTTON},
    });
    afx::RegisterDialogTemplate(
        {IDD_SETTING_ENC, 0, 0, kWidth, kCollapsedHeight, kDialog, 0, "", "MS Shell Dlg", 8, settings});
  });
}
