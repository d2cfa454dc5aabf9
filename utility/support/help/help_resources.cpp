// The templates of the help page and its small dialogs; their texts are
// the language module's, set at initialisation.
#include "utility/support/help/help_resources.h"

#include <mutex>

#include "platform/afx/dialogs/dialog_template.h"
#include "utility/shell/app/tamsoview_resources.h"

namespace {

constexpr DWORD kText = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kEdit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
constexpr DWORD kDialog = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

afx::ControlTemplate Text(UINT id, int x, int y, int cx, int cy = 9) {
  return {afx::kStaticClass, id, "", x, y, cx, cy, kText};
}
afx::ControlTemplate Push(UINT id, int x, int y, int cx, DWORD extra = 0) {
  return {afx::kButtonClass, id, "", x, y, cx, 14, kPush | extra};
}

// Rows between the painted lines (pixels 50, 115, 205, 275 and 350: two
// pixels a unit across and about 1.9 down): a title, a description below
// it and a button at the right.
afx::DialogTemplate HelpPage() {
  afx::DialogTemplate page{IDD_HELP_PAGE, 0, 0, kPageWidth, kPageHeight, WS_CHILD | DS_SETFONT, 0, "", "Arial", 10, {}};
  auto& c = page.controls;
  c.push_back({afx::kStaticClass, 1091, "", 340, 8, 70, 10, kText | SS_NOTIFY});
  // Title (none: 0), description and button of a row at its height; the
  // help-file row lies under the support row.
  const auto row = [&c](UINT title, UINT description, UINT button, int y) {
    if (title != 0) c.push_back(Text(title, 14, y, 200, 10));
    c.push_back(Text(description, 22, y + 12, 290, 9));
    c.push_back(Push(button, 330, y + 5, 80));
  };
  row(1077, 1078, 1083, 31);
  row(1080, 1079, 1081, 31);
  row(0, 1082, 1084, 66);
  row(1086, 1085, 1087, 113);
  row(1089, 1088, 1090, 150);
  return page;
}

afx::DialogTemplate About() {
  afx::DialogTemplate dialog{IDD_ABOUT, 0, 0, 230, 150, kDialog, 0, "", "Arial", 10, {}};
  auto& c = dialog.controls;
  c.push_back(Text(1094, 12, 10, 206));
  c.push_back(Text(1093, 12, 22, 206));
  c.push_back(Text(1095, 12, 34, 206, 18));
  c.push_back(Text(1191, 12, 56, 206));
  c.push_back(Text(1056, 12, 68, 206));
  c.push_back(Text(1192, 12, 78, 206));
  c.push_back(Text(1099, 12, 88, 206));
  c.push_back(Text(1098, 12, 100, 206));
  c.push_back({afx::kStaticClass, 1100, "", 12, 110, 120, 9, kText | SS_NOTIFY});
  c.push_back(Push(1092, 12, 128, 90));
  c.push_back(Push(IDOK, 168, 128, 50, WS_GROUP | BS_DEFPUSHBUTTON));
  return dialog;
}

afx::DialogTemplate TechSupport() {
  afx::DialogTemplate dialog{IDD_TECH_SUPPORT, 0, 0, 230, 90, kDialog, 0, "", "Arial", 10, {}};
  auto& c = dialog.controls;
  c.push_back(Text(1245, 12, 10, 206, 12));
  c.push_back(Text(1183, 12, 28, 206, 36));
  c.push_back(Push(IDOK, 168, 70, 50, WS_GROUP | BS_DEFPUSHBUTTON));
  return dialog;
}

afx::DialogTemplate Telnet() {
  afx::DialogTemplate dialog{IDD_TELNET, 0, 0, 200, 82, kDialog, 0, "", "Arial", 10, {}};
  auto& c = dialog.controls;
  c.push_back(Text(1220, 12, 10, 176));
  c.push_back({afx::kEditClass, 1128, "", 12, 21, 176, 12, kEdit});
  c.push_back(Text(1219, 12, 40, 60));
  c.push_back({afx::kEditClass, 1127, "", 74, 38, 40, 12, kEdit | ES_NUMBER});
  c.push_back(Push(IDOK, 84, 60, 50, WS_GROUP | BS_DEFPUSHBUTTON));
  c.push_back(Push(IDCANCEL, 138, 60, 50));
  return dialog;
}

}  // namespace

void RegisterHelpResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    afx::RegisterDialogTemplate(HelpPage());
    afx::RegisterDialogTemplate(About());
    afx::RegisterDialogTemplate(TechSupport());
    afx::RegisterDialogTemplate(Telnet());
  });
}
