// Dialogs from templates: dialog units become pixels from the dialog font's
// base units; the modal loop ends only through EndDialog (not by hiding);
// the default keys, the close box and the OK button end it with their
// results; controls tell their parent of clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>
#include <QWindow>
#include <functional>

#include "platform/afx/controls.h"
#include "platform/afx/dialog.h"
#include "platform/afx/message_pump.h"
#include "platform/afx/monitors.h"
#include "platform/afx/win_app.h"
#include "platform/afx/window_placement.h"

namespace {

constexpr UINT kTemplate = 9100;
constexpr UINT kFrameId = 1003;
constexpr UINT kButtonId = 1007;

// The Windows rule, written here from its definition: the average width of
// the 52 Latin letters, rounded, and the cell height.
struct Expected {
  int averageWidth;
  int height;
};
Expected WindowsBaseUnits(const QFont& font) {
  QFontMetrics m(font);
  const int total = m.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return {(total / 26 + 1) / 2, m.ascent() + m.descent()};
}
int Round(double v) { return static_cast<int>(v + 0.5); }

void RegisterTemplate() {
  afx::RegisterDialogTemplate(
      {kTemplate, 0, 0, 446, 271, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_APPWINDOW,
       "", "Arial", 10,
       {
           {afx::kStaticClass, kFrameId, "", 11, 29, 420, 217, WS_CHILD | SS_BLACKFRAME},
           {afx::kButtonClass, kButtonId, "Connect", 300, 250, 50, 14, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON},
           {afx::kButtonClass, IDOK, "OK", 360, 250, 40, 14, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON},
       }});
}

class ScriptedDialog : public CDialog {
 public:
  explicit ScriptedDialog(CWnd* parent = nullptr) : CDialog(kTemplate, parent) {}
  std::function<void(ScriptedDialog&)> onInit;
  std::function<void(ScriptedDialog&)> onTimer;
  int connectClicks = 0;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (onInit) onInit(*this);
    return TRUE;
  }
  void OnTimer(UINT_PTR) {
    if (onTimer) onTimer(*this);
  }
  void OnConnect() { connectClicks++; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ScriptedDialog, CDialog)
  ON_WM_TIMER()
  ON_BN_CLICKED(kButtonId, OnConnect)
END_MESSAGE_MAP()

class DialogsTest : public testing::Test {
 protected:
  void SetUp() override { RegisterTemplate(); }
};

TEST_F(DialogsTest, DialogUnitsBecomePixelsFromTheFontsBaseUnits) {
  ScriptedDialog dialog;
  QRect frame, button, client;
  bool frameHidden = false;
  Expected base{};
  dialog.onInit = [&](ScriptedDialog& d) {
    base = WindowsBaseUnits(d.GetWidget()->font());
    client = d.GetWidget()->geometry();
    frame = d.GetDlgItem(kFrameId)->GetWidget()->geometry();
    frameHidden = !d.GetDlgItem(kFrameId)->IsWindowVisible();
    button = d.GetDlgItem(kButtonId)->GetWidget()->geometry();
    d.EndDialog(IDCANCEL);
  };
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  ASSERT_GT(base.averageWidth, 0);
  const double x = base.averageWidth / 4.0, y = base.height / 8.0;
  EXPECT_EQ(client.width(), Round(446 * x));
  EXPECT_EQ(client.height(), Round(271 * y));
  EXPECT_EQ(frame, QRect(Round(11 * x), Round(29 * y), Round(431 * x) - Round(11 * x), Round(246 * y) - Round(29 * y)));
  EXPECT_EQ(button.topLeft(), QPoint(Round(300 * x), Round(250 * y)));
  EXPECT_TRUE(frameHidden);  // no WS_VISIBLE in its template
}

TEST_F(DialogsTest, HiddenDialogStaysModalUntilEndDialog) {
  ScriptedDialog dialog;
  int ticksWhileHidden = 0;
  dialog.onInit = [](ScriptedDialog& d) {
    d.ShowWindow(SW_HIDE);
    d.SetTimer(1, 5);
  };
  dialog.onTimer = [&](ScriptedDialog& d) {
    EXPECT_TRUE(d.InModalLoop());
    EXPECT_FALSE(d.IsWindowVisible());
    if (++ticksWhileHidden == 3) d.EndDialog(42);
  };
  EXPECT_EQ(dialog.DoModal(), 42);
  EXPECT_EQ(ticksWhileHidden, 3);
  EXPECT_EQ(dialog.m_hWnd, nullptr);  // DoModal destroys the window
}

TEST_F(DialogsTest, KeysCloseBoxAndButtonsEndWithTheirResults) {
  const struct {
    const char* what;
    std::function<void(ScriptedDialog&)> act;
    INT_PTR result;
  } cases[] = {
      {"escape", [](ScriptedDialog& d) {
         QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(d.GetWidget(), &key);
       }, IDCANCEL},
      {"enter", [](ScriptedDialog& d) {
         QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
         QApplication::sendEvent(d.GetWidget(), &key);
       }, IDOK},
      {"close box", [](ScriptedDialog& d) { d.GetWidget()->close(); }, IDCANCEL},
      {"OK button", [](ScriptedDialog& d) {
         static_cast<QPushButton*>(d.GetDlgItem(IDOK)->GetWidget())->click();
       }, IDOK},
  };
  for (const auto& c : cases) {
    ScriptedDialog dialog;
    dialog.onInit = [&](ScriptedDialog& d) { d.SetTimer(1, 1); };
    dialog.onTimer = [&](ScriptedDialog& d) {
      d.KillTimer(1);
      c.act(d);
    };
    EXPECT_EQ(dialog.DoModal(), c.result) << c.what;
  }
}

TEST_F(DialogsTest, ButtonClickReachesTheParentsMapAndBoundControl) {
  ScriptedDialog dialog;
  dialog.onInit = [](ScriptedDialog& d) {
    CButton bound;
    CDataExchange dx(&d, FALSE);
    DDX_Control(&dx, kButtonId, bound);
    ASSERT_NE(bound.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandle(bound.m_hWnd), &bound);
    static_cast<QPushButton*>(bound.GetWidget())->click();
    static_cast<QPushButton*>(bound.GetWidget())->click();
    bound.UnsubclassWindow();
    d.EndDialog(IDOK);
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.connectClicks, 2);
}

// Top-level dialogs open where a user finds them: one that its
// initialisation does not place comes up centred on its owner (the parent
// given, else the program's main window) or, without one, on the work area,
// always within the work area; it is transient for its owner (a dialog
// window, which the window manager keeps in front of the owner) and the
// active window. One that placed itself stays there.
TEST_F(DialogsTest, DialogsOpenCentredOnTheirOwnerAndInFrontOfIt) {
  // A work area below a 30-pixel panel, so that "within" is seen.
  afx::SetMonitors({{RECT{0, 0, 1600, 1000}, RECT{0, 30, 1600, 1000}}});
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, "owner", WS_POPUP | WS_CAPTION, RECT{100, 200, 900, 800}, nullptr, 0));
  owner.ShowWindow(SW_SHOW);
  CWinApp app("placement");
  const struct {
    const char* why;
    CWnd* parent;
    CWnd* mainWindow;
    QPoint placedAt;  // (-1, -1): not placed by its initialisation
    RECT ownerPlace;
    bool owned;
    QPoint expectedTopLeft;  // where a dialog that placed itself stays
  } cases[] = {
      {"a parent: centred on it", &owner, nullptr, {-1, -1}, RECT{100, 200, 900, 800}, true, {}},
      {"no parent: the main window owns it", nullptr, &owner, {-1, -1}, RECT{300, 100, 1100, 700}, true, {}},
      {"near the right edge: kept within the work area", &owner, nullptr, {-1, -1}, RECT{1200, 400, 1600, 600}, true, {}},
      {"high up: kept below the panel", &owner, nullptr, {-1, -1}, RECT{400, 0, 800, 100}, true, {}},
      {"no owner: centred on the work area", nullptr, nullptr, {-1, -1}, RECT{100, 200, 900, 800}, false, {}},
      {"placed by itself: stays", &owner, nullptr, {37, 41}, RECT{100, 200, 900, 800}, true, {37, 41}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    owner.MoveWindow(c.ownerPlace.left, c.ownerPlace.top, c.ownerPlace.right - c.ownerPlace.left,
                     c.ownerPlace.bottom - c.ownerPlace.top);
    app.m_pMainWnd = c.mainWindow;
    ScriptedDialog dialog(c.parent);
    QRect placed;
    bool transient = false, dialogWindow = false, active = false;
    dialog.onInit = [&](ScriptedDialog& d) {
      if (c.placedAt.x() >= 0) d.SetWindowPos(nullptr, c.placedAt.x(), c.placedAt.y(), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      d.SetTimer(1, 1);
    };
    dialog.onTimer = [&](ScriptedDialog& d) {
      d.KillTimer(1);
      RECT r;
      d.GetWindowRect(&r);
      placed = QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
      QWindow* handle = d.GetWidget()->windowHandle();
      transient = handle != nullptr && handle->transientParent() == owner.GetWidget()->windowHandle();
      dialogWindow = d.GetWidget()->windowType() == Qt::Dialog;
      active = QApplication::activeWindow() == d.GetWidget();
      d.EndDialog(IDOK);
    };
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(transient, c.owned);
    EXPECT_EQ(dialogWindow, c.owned);
    if (c.owned) {
      EXPECT_TRUE(active);
    }
    const QRect work(QPoint(0, 30), QPoint(1599, 999));
    const QRect ownerRect(QPoint(c.ownerPlace.left, c.ownerPlace.top),
                          QPoint(c.ownerPlace.right - 1, c.ownerPlace.bottom - 1));
    if (c.placedAt.x() >= 0) {
      EXPECT_EQ(placed.topLeft(), c.expectedTopLeft);
      continue;
    }
    EXPECT_TRUE(work.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                       << placed.height();
    const QRect centreOn = c.owned ? ownerRect : work;
    // Centred wherever the work area leaves room (one pixel for the halving).
    const int dx = placed.center().x() - centreOn.center().x();
    const int dy = placed.center().y() - centreOn.center().y();
    const bool roomX = centreOn.center().x() - placed.width() / 2 >= work.left() &&
                       centreOn.center().x() + placed.width() / 2 <= work.right();
    const bool roomY = centreOn.center().y() - placed.height() / 2 >= work.top() &&
                       centreOn.center().y() + placed.height() / 2 <= work.bottom();
    if (roomX) EXPECT_LE(std::abs(dx), 1);
    else EXPECT_TRUE(placed.left() == work.left() || placed.right() == work.right());
    if (roomY) EXPECT_LE(std::abs(dy), 1);
    else EXPECT_TRUE(placed.top() == work.top() || placed.bottom() == work.bottom());
  }
  app.m_pMainWnd = nullptr;
  afx::SetMonitors({});
}

}  // namespace
