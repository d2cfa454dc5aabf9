// Notifications and painting by messages: WM_NOTIFY reaches the sending
// control first and its parent only when the control lets it through;
// a control's command notification is offered to it first; a window that
// paints by WM_PAINT is erased by WM_ERASEBKGND first and its picture is
// what its widget shows.
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "platform/afx/drawing/gdi.h"
#include "platform/afx/windows/wnd.h"

namespace {

constexpr UINT kCodeTaken = 100;   // the control consumes it
constexpr UINT kCodeShared = 101;  // the control handles it and lets the parent see it
constexpr UINT kCodeParent = 102;  // only the parent has an entry
constexpr UINT kControlId = 7;

std::vector<std::string> g_log;

class Control : public CWnd {
 public:
  void OnTaken(NMHDR*, LRESULT* result) {
    g_log.push_back("control taken");
    *result = 11;
  }
  BOOL OnShared(NMHDR*, LRESULT* result) {
    g_log.push_back("control shared");
    *result = 12;
    return FALSE;
  }
  void OnClicked() { g_log.push_back("control clicked"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Control, CWnd)
  ON_NOTIFY_REFLECT(kCodeTaken, OnTaken)
  ON_NOTIFY_REFLECT_EX(kCodeShared, OnShared)
  ON_CONTROL_REFLECT(STN_CLICKED, OnClicked)
END_MESSAGE_MAP()

class Parent : public CWnd {
 public:
  void OnAny(NMHDR* header, LRESULT* result) {
    g_log.push_back("parent " + std::to_string(header->code));
    *result = 20;
  }
  void OnClicked() { g_log.push_back("parent clicked"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Parent, CWnd)
  ON_NOTIFY(kCodeTaken, kControlId, OnAny)
  ON_NOTIFY(kCodeShared, kControlId, OnAny)
  ON_NOTIFY(kCodeParent, kControlId, OnAny)
  ON_BN_CLICKED(kControlId, OnClicked)
END_MESSAGE_MAP()

TEST(Notify, TheControlSeesItsNotificationFirst) {
  Parent parent;
  ASSERT_TRUE(parent.CreateEx(0, "parent", WS_POPUP, RECT{0, 0, 100, 100}, nullptr, 0));
  Control control;
  ASSERT_TRUE(control.CreateEx(0, nullptr, WS_CHILD, RECT{0, 0, 10, 10}, &parent, kControlId));
  struct Case {
    UINT code;
    std::vector<std::string> log;
    LRESULT result;
  };
  const Case cases[] = {
      {kCodeTaken, {"control taken"}, 11},
      {kCodeShared, {"control shared", "parent 101"}, 20},
      {kCodeParent, {"parent 102"}, 20},
  };
  for (const Case& c : cases) {
    g_log.clear();
    NMHDR header{control.m_hWnd, kControlId, c.code};
    const LRESULT r = parent.SendMessage(WM_NOTIFY, kControlId, reinterpret_cast<LPARAM>(&header));
    EXPECT_EQ(g_log, c.log) << c.code;
    EXPECT_EQ(r, c.result) << c.code;
  }
  // A command notification: the control's reflected entry takes it.
  g_log.clear();
  parent.SendMessage(WM_COMMAND, MAKELONG(kControlId, STN_CLICKED), reinterpret_cast<LPARAM>(control.m_hWnd));
  EXPECT_EQ(g_log, std::vector<std::string>{"control clicked"});
  control.DestroyWindow();
  parent.DestroyWindow();
}

class Painted : public CWnd {
 public:
  std::vector<std::string> log;
  BOOL OnEraseBkgnd(CDC* dc) {
    log.push_back("erase");
    RECT r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, 0x00FF00);
    return TRUE;
  }
  void OnPaint() {
    CPaintDC dc(this);
    log.push_back("paint");
    CBrush red(0x0000FF);
    RECT r{2, 2, 6, 6};
    dc.FillRect(&r, &red);
  }
  // A subclass hands the message to the default procedure with Default().
  LRESULT OnSetText(WPARAM, LPARAM) {
    log.push_back("settext");
    return Default();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Painted, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

TEST(Paint, EraseThenPaintMakeTheWidgetsPicture) {
  Painted window;
  ASSERT_TRUE(window.CreateEx(0, "painted", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
  const QImage shown = window.GetWidget()->grab().toImage();
  EXPECT_EQ(window.log, (std::vector<std::string>{"erase", "paint"}));
  EXPECT_EQ(afx::ColourRef(shown.pixel(0, 0)), 0x00FF00u);
  EXPECT_EQ(afx::ColourRef(shown.pixel(2, 2)), 0x0000FFu);
  EXPECT_EQ(afx::ColourRef(shown.pixel(6, 6)), 0x00FF00u);
  // Invalidating without erase paints without WM_ERASEBKGND.
  window.log.clear();
  window.Invalidate(FALSE);
  window.GetWidget()->grab();
  EXPECT_EQ(window.log, std::vector<std::string>{"paint"});
  window.log.clear();
  window.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("new"));
  EXPECT_EQ(window.log, std::vector<std::string>{"settext"});
  EXPECT_EQ(window.GetWindowTextString(), "new");
  window.DestroyWindow();
}

}  // namespace
