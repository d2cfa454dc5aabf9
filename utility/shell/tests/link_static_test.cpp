// The hyperlink static: blue, red while the mouse is over it (through the
// widget's own mouse events, with the hand cursor), blue again when it
// leaves; a click tells the parent once with its id before the link turns
// dark blue for good; a parent that never turned notification on hears
// nothing. Pictures go to renders/ in the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <string>
#include <vector>

#include "platform/afx/input/cursors.h"
#include "platform/afx/desktop/visual_styles.h"
#include "utility/shell/controls/link_static.h"

namespace {

struct Heard {
  WPARAM wParam;
  LPARAM lParam;
  bool visitedAlready;
};

class LinkParent : public CWnd {
 public:
  CLinkStatic* link = nullptr;
  std::vector<Heard> heard;
  LRESULT OnLinkClicked(WPARAM wParam, LPARAM lParam) {
    heard.push_back({wParam, lParam, link != nullptr && link->m_bVisited});
    return 0;
  }

 protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(LinkParent, CWnd)
  ON_MESSAGE(WM_LINK_CLICKED, OnLinkClicked)
END_MESSAGE_MAP()

// Which of the link colours the text shows: pixels at the core of the
// glyphs and the underline (their edges are smoothed into the background).
enum class Shade { kNone, kNormal, kHover, kVisited };

Shade ShadeOf(const QImage& image) {
  int normal = 0, hover = 0, visited = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qBlue(p) > 240 && qRed(p) < 30 && qGreen(p) < 30) ++normal;
      if (qRed(p) > 240 && qGreen(p) < 30 && qBlue(p) < 30) ++hover;
      if (qBlue(p) >= 130 && qBlue(p) <= 156 && qRed(p) < 20 && qGreen(p) >= 25 && qGreen(p) <= 45) ++visited;
    }
  const int most = std::max({normal, hover, visited});
  if (most < 5) return Shade::kNone;
  return most == normal ? Shade::kNormal : most == hover ? Shade::kHover : Shade::kVisited;
}

class LinkStaticTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.CreateEx(0, "links", WS_POPUP, RECT{0, 0, 300, 80}, nullptr, 0));
    plain = std::make_unique<CStatic>();
    ASSERT_TRUE(plain->CreateEx(0, "Troubleshooting tips", WS_CHILD | WS_VISIBLE, RECT{10, 10, 210, 40}, &parent, 1053));
    ASSERT_TRUE(link.SubclassWindow(plain->m_hWnd));
    parent.link = &link;
    parent.ShowWindow(SW_SHOW);  // mouse events reach shown widgets
  }
  void TearDown() override { parent.DestroyWindow(); }

  void Mouse(QEvent::Type type, QPoint at) {
    QWidget* w = link.GetWidget();
    QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
  }
  Shade Look(const char* name) {
    const QImage image = link.GetWidget()->grab().toImage();
    QDir().mkpath(TAMSO_RENDER_DIR);
    image.save(QString(TAMSO_RENDER_DIR) + "/link_" + name + ".png");
    return ShadeOf(image);
  }

  LinkParent parent;
  std::unique_ptr<CStatic> plain;
  CLinkStatic link;
};

TEST_F(LinkStaticTest, HoverTurnsRedAndBackThenAClickTellsTheParentOnceAndStaysVisited) {
  EXPECT_TRUE(link.GetStyle() & SS_NOTIFY);
  LOGFONTA lf{};
  link.GetFont()->GetLogFont(&lf);
  EXPECT_EQ(std::string(lf.lfFaceName), "Tahoma");
  EXPECT_TRUE(lf.lfUnderline);
  link.SetNotifyParent(TRUE);
  EXPECT_EQ(Look("normal"), Shade::kNormal);

  Mouse(QEvent::MouseMove, QPoint(20, 10));
  EXPECT_TRUE(link.m_bHover);
  EXPECT_EQ(link.GetWidget()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(Look("hover"), Shade::kHover);
  Mouse(QEvent::MouseMove, QPoint(-5, -5));  // captured: still heard outside
  EXPECT_FALSE(link.m_bHover);
  EXPECT_EQ(Look("left"), Shade::kNormal);

  Mouse(QEvent::MouseMove, QPoint(20, 10));
  Mouse(QEvent::MouseButtonPress, QPoint(20, 10));
  Mouse(QEvent::MouseButtonRelease, QPoint(20, 10));
  ASSERT_EQ(parent.heard.size(), 1u);
  EXPECT_EQ(parent.heard[0].wParam, 1053u);
  EXPECT_EQ(parent.heard[0].lParam, 0);
  EXPECT_FALSE(parent.heard[0].visitedAlready);  // the parent ran first
  EXPECT_EQ(Look("visited_hover"), Shade::kVisited);
  Mouse(QEvent::MouseMove, QPoint(-5, -5));
  EXPECT_EQ(Look("visited"), Shade::kVisited);
}

TEST_F(LinkStaticTest, WithoutNotificationAClickOnlyChangesTheColour) {
  Mouse(QEvent::MouseButtonPress, QPoint(20, 10));
  Mouse(QEvent::MouseButtonRelease, QPoint(20, 10));
  EXPECT_TRUE(parent.heard.empty());
  EXPECT_TRUE(link.m_bVisited);
  EXPECT_EQ(Look("visited_silent"), Shade::kVisited);
}

TEST_F(LinkStaticTest, ALostCaptureEndsTheHover) {
  Mouse(QEvent::MouseMove, QPoint(20, 10));
  ASSERT_TRUE(link.m_bHover);
  CWnd other;
  ASSERT_TRUE(other.CreateEx(0, "box", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
  ReleaseCapture();  // e.g. a box opened by the click handler takes the mouse
  EXPECT_FALSE(link.m_bHover);
  EXPECT_EQ(Look("capture_lost"), Shade::kNormal);
  other.DestroyWindow();
}

TEST_F(LinkStaticTest, LinksSitOnTheWindowColourWithVisualStylesAndOnTheButtonFaceWithout) {
  struct Case {
    bool visualStyles;
    int id;
    int background;
  };
  // The about box's link always sits on the button face.
  const Case cases[] = {{true, 1053, COLOR_WINDOW},
                        {true, CLinkStatic::kAboutLinkId, COLOR_BTNFACE},
                        {false, 1053, COLOR_BTNFACE},
                        {false, CLinkStatic::kAboutLinkId, COLOR_BTNFACE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + (c.visualStyles ? " themed" : " classic"));
    afx::SetVisualStyles(c.visualStyles);
    CStatic label;
    ASSERT_TRUE(label.CreateEx(0, "http://example.com", WS_CHILD | WS_VISIBLE, RECT{0, 40, 200, 60}, &parent,
                               static_cast<UINT>(c.id)));
    CLinkStatic one;
    ASSERT_TRUE(one.SubclassWindow(label.m_hWnd));
    CDC dc;
    // The parent's WM_CTLCOLORSTATIC is reflected to the link.
    const LRESULT brush = parent.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.m_hDC),
                                             reinterpret_cast<LPARAM>(one.m_hWnd));
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(brush), GetStockObject(NULL_BRUSH));
    EXPECT_EQ(dc.GetBkColor(), GetSysColor(c.background));
    EXPECT_EQ(dc.GetTextColor(), 0xFF0000u);
    one.DestroyWindow();
  }
  afx::SetVisualStyles(true);
}

}  // namespace
