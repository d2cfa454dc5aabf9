// The templates of the diagnostics dialog (197) and the connection test
// (198); their texts are the language module's, set at initialisation.
#include "utility/support/diagnostics/support_resources.h"

#include <mutex>

#include "platform/afx/dialogs/dialog_template.h"

namespace {

constexpr DWORD kText = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDialog = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

afx::ControlTemplate Text(UINT id, int x, int y, int cx, DWORD extra = 0) {
  return {afx::kStaticClass, id, "", x, y, cx, 9, kText | extra};
}
afx::ControlTemplate Push(UINT id, int x, int y, int cx, DWORD extra = 0) {
  return {afx::kButtonClass, id, "", x, y, cx, 14, kPush | extra};
}

afx::DialogTemplate ConnectionTest() {
  afx::DialogTemplate dialog{IDD_CONNECTION_TEST, 0, 0, 220, 150, kDialog, 0, "", "Arial", 10, {}};
  const UINT rows[8][3] = {{1226, 1125, 1126}, {1227, 1127, 1128}, {1212, 1131, 1132}, {1213, 1133, 1134},
                           {1228, 1135, 1136}, {1229, 1137, 1138}, {1230, 1139, 1140}, {1231, 1141, 1142}};
  for (int row = 0; row < 8; ++row) {
    const int y = 10 + 14 * row;
    dialog.controls.push_back(Text(rows[row][0], 12, y, 100));
    dialog.controls.push_back(Text(rows[row][1], 120, y, 40));
    dialog.controls.push_back(Text(rows[row][2], 165, y, 40));
  }
  dialog.controls.push_back(Push(IDOK, 85, 128, 50, WS_GROUP));
  return dialog;
}

// Laid out to the pixel places of the painted headings and lines (two
// pixels a unit across and about 1.9 down in the template's font): the
// versions and counters under the first line, the addresses under the
// second, one tool row between each pair of the lines under the third.
afx::DialogTemplate Diagnostics() {
  afx::DialogTemplate dialog{IDD_DIAGNOSTICS, 0, 0, 340, 305, kDialog, 0, "", "Arial", 10, {}};
  auto& c = dialog.controls;
  // The group headings: the paint draws them, the statics stay hidden.
  c.push_back(Text(1112, 8, 7, 30));
  c.push_back(Text(1113, 164, 7, 30));
  c.push_back(Text(1114, 8, 64, 30));
  c.push_back(Text(1089, 8, 162, 30));
  // Versions and counters.
  const UINT versionLabels[] = {1202, 1203, 1204, 1205};
  const UINT versions[] = {1115, 1116, 1117, 1118};
  for (int i = 0; i < 4; ++i) {
    c.push_back(Text(versionLabels[i], 15, 19 + 10 * i, 45));
    c.push_back(Text(versions[i], 62, 19 + 10 * i, 95));
  }
  c.push_back(Text(1206, 170, 19, 60));
  c.push_back({afx::kStaticClass, 1119, "0", 235, 19, 90, 9, kText});
  c.push_back(Text(1207, 170, 29, 60));
  c.push_back({afx::kStaticClass, 1120, "0", 235, 29, 90, 9, kText});
  // Addresses: three rows on the left, four on the right.
  const UINT leftLabels[] = {1208, 1209, 1210};
  const UINT leftValues[] = {1121, 1128, 1127};
  for (int i = 0; i < 3; ++i) {
    c.push_back(Text(leftLabels[i], 15, 76 + 10 * i, 62));
    c.push_back(Text(leftValues[i], 80, 76 + 10 * i, 85));
  }
  const UINT rightLabels[] = {1211, 1212, 1213, 1214};
  const UINT rightValues[] = {1133, 1134, 1135, 1143};
  for (int i = 0; i < 4; ++i) {
    c.push_back(Text(rightLabels[i], 170, 76 + 10 * i, 60));
    c.push_back(Text(rightValues[i], 235, 76 + 10 * i, 90));
  }
  c.push_back(Push(1123, 80, 118, 45, WS_DISABLED));
  c.push_back(Push(1129, 130, 118, 45, WS_DISABLED));
  for (UINT hidden : {1122u, 1008u, 1124u, 1136u, 1009u, 1125u}) c.push_back(Push(hidden, 280, 110, 40));
  // Tools: one row between each pair of the painted lines.
  c.push_back(Text(1215, 15, 173, 58));
  c.push_back(Push(1126, 75, 170, 55));
  c.push_back(Push(1130, 134, 170, 55));
  c.push_back(Push(1131, 193, 170, 75));
  c.push_back(Push(1132, 272, 170, 50));
  c.push_back(Text(1216, 15, 200, 58, WS_DISABLED));
  c.push_back(Push(1137, 75, 197, 75, WS_DISABLED));
  c.push_back(Push(1138, 154, 197, 55, WS_DISABLED));
  c.push_back(Text(1217, 15, 225, 58, WS_DISABLED));
  c.push_back(Push(1139, 75, 222, 55, WS_DISABLED));
  c.push_back(Text(1218, 15, 249, 58, WS_DISABLED));
  c.push_back(Push(1141, 75, 246, 55, WS_DISABLED));
  c.push_back(Push(1142, 134, 246, 75, WS_DISABLED));
  c.push_back({afx::kButtonClass, 1236, "", 10, 274, 10, 10,
               WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX});
  c.push_back(Text(1237, 25, 275, 20));
  c.push_back(Push(IDOK, 280, 284, 50, WS_GROUP));
  return dialog;
}

}  // namespace

void RegisterSupportResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    afx::RegisterDialogTemplate(ConnectionTest());
    afx::RegisterDialogTemplate(Diagnostics());
  });
}
