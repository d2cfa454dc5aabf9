// Keyboard focus as messages: a change made by Qt (a click, the tab key,
// another window activated) reaches the windows as WM_KILLFOCUS and
// WM_SETFOCUS with each other's handles, exactly once per change, as
// SetFocus does; a popup leaves the focus where it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <string>
#include <vector>

#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/dialogs/dialog_template.h"
#include "platform/afx/windows/wnd.h"

namespace {

constexpr UINT kTemplate = 9301;
constexpr UINT kFirstId = 10;
constexpr UINT kSecondId = 11;

std::vector<std::string> g_log;

// What a window heard, by the windows' ids ("-" for none).
std::string Name(HWND window) {
  CWnd* w = CWnd::FromHandle(window);
  return w != nullptr ? std::to_string(w->GetDlgCtrlID()) : "-";
}

class FocusLogger : public CWnd {
 protected:
  LRESULT OnSet(WPARAM wParam, LPARAM) {
    g_log.push_back("set " + std::to_string(GetDlgCtrlID()) + " from " + Name(reinterpret_cast<HWND>(wParam)));
    return 0;
  }
  LRESULT OnKill(WPARAM wParam, LPARAM) {
    g_log.push_back("kill " + std::to_string(GetDlgCtrlID()) + " to " + Name(reinterpret_cast<HWND>(wParam)));
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(FocusLogger, CWnd)
  ON_MESSAGE(WM_SETFOCUS, OnSet)
  ON_MESSAGE(WM_KILLFOCUS, OnKill)
END_MESSAGE_MAP()

class TwoEdits : public CDialog {
 public:
  TwoEdits() : CDialog(kTemplate) {}
  FocusLogger first, second;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, kFirstId, first);
    DDX_Control(pDX, kSecondId, second);
  }
};

TEST(FocusMessages, QtFocusChangesReachTheWindowsOnceEach) {
  afx::RegisterDialogTemplate({kTemplate, 0, 0, 120, 60, WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, "focus", "MS Shell Dlg",
                               8,
                               {{afx::kEditClass, kFirstId, "", 5, 5, 100, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP},
                                {afx::kEditClass, kSecondId, "", 5, 25, 100, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP}}});
  TwoEdits dialog;
  ASSERT_TRUE(dialog.Create(kTemplate));
  QWidget* window = dialog.GetWidget();
  window->activateWindow();
  QApplication::processEvents();
  if (QApplication::activeWindow() != window) GTEST_SKIP() << "the platform does not activate windows";
  dialog.first.GetWidget()->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(CWnd::GetFocus(), &dialog.first);
  g_log.clear();

  dialog.second.GetWidget()->setFocus(Qt::MouseFocusReason);  // a click into the second edit
  dialog.first.GetWidget()->setFocus(Qt::TabFocusReason);     // the tab key
  dialog.second.SetFocus();                                   // the program: no message twice
  EXPECT_EQ(CWnd::GetFocus(), &dialog.second);
  dialog.first.SetFocus();
  EXPECT_EQ(g_log, (std::vector<std::string>{"kill 10 to 11", "set 11 from 10", "kill 11 to 10", "set 10 from 11",
                                             "kill 10 to 11", "set 11 from 10", "kill 11 to 10", "set 10 from 11"}));
  g_log.clear();

  // A popup menu over the dialog leaves the focus with the edit.
  g_log.clear();
  QMenu menu;
  menu.addAction("item");
  menu.popup(window->mapToGlobal(QPoint(10, 10)));
  QApplication::processEvents();
  menu.close();
  QApplication::processEvents();
  EXPECT_EQ(CWnd::GetFocus(), &dialog.first);
  EXPECT_EQ(g_log, std::vector<std::string>{});

  // Another window activated: the edit loses the focus to no window of
  // the dialog, and gets it back when the dialog is active again.
  QWidget other;
  other.show();
  other.activateWindow();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), &other);
  EXPECT_EQ(g_log, (std::vector<std::string>{"kill 10 to -"}));
  EXPECT_EQ(CWnd::GetFocus(), nullptr);
  window->activateWindow();
  QApplication::processEvents();
  EXPECT_EQ(g_log, (std::vector<std::string>{"kill 10 to -", "set 10 from -"}));
  dialog.DestroyWindow();
}

}  // namespace
