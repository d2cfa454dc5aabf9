// The progress window: the stall rule of its observer (eleven reports in a
// row of the same count stop a transfer, ten do not), the percentage in
// its caption, its position kept in the application's profile (an
// off-screen one centred), and its picture judged by Pillow.
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <filesystem>
#include <string>

#include "platform/afx/drawing/gdi.h"
#include "platform/afx/application/win_app.h"
#include "platform/kernel/tests/run_folder.h"
#include "utility/support/updates/progress_window.h"
#include "utility/support/tests/update_fixture.h"

namespace {

// The tests play the part of a download: they create a CProgressWindow, call OnBegin with the
// total and then OnProgress with byte counts, and look at the answer, the caption and the pixels.
// A nonzero answer lets the transfer go on. The windows share the profile of app_, whose registry
// key is set in SetUp before a window exists, so the place one window saves is where the next one
// opens.
class ProgressWindowTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    app_.SetRegistryKey("Orvane");
  }
  std::string Caption(CWnd& window) { return window.GetWindowTextString(); }
  CWinApp app_{"Tamsoview"};
};

TEST_F(ProgressWindowTest, StopsATransferAfterElevenReportsOfTheSameCount) {
  struct Case {
    const char* what;
    int32_t total;
    std::vector<uint32_t> counts;
    bool lastAnswer;
    const char* caption;
  };
  const std::vector<uint32_t> ten(10, 250), eleven(11, 250);
  // The first report sets the count and rest holds its repeats, so then(250, ten) makes eleven
  // reports of 250 but only ten repeats.
  auto then = [](uint32_t first, std::vector<uint32_t> rest, std::vector<uint32_t> after = {}) {
    rest.insert(rest.begin(), first);
    rest.insert(rest.end(), after.begin(), after.end());
    return rest;
  };
  // In the last row 30000000 times 100 is 3000000000, more than a signed 32-bit number holds, and
  // divided by 40000000 it gives 75. A total of -1 leaves the caption at 0%.
  const Case cases[] = {
      {"ten repeats: a pause", 1000, then(250, ten), true, "Progress [25%]"},
      {"eleven repeats: a stall", 1000, then(250, eleven), false, "Progress [25%]"},
      {"a pause, then new data", 1000, then(250, ten, {600}), true, "Progress [60%]"},
      {"no content length", -1, {0, 700, 900}, true, "Progress [0%]"},
      {"beyond 32 bits of count times 100", 40000000, {30000000}, true, "Progress [75%]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CProgressWindow window;
    ASSERT_TRUE(window.Create(nullptr, "Downloading", TRUE));
    EXPECT_EQ(Caption(window), "Downloading");
    EXPECT_TRUE(window.OnBegin(0, c.total, c.total, 0));
    bool answer = true;
    for (size_t i = 0; i < c.counts.size(); ++i) {
      answer = window.OnProgress(c.counts[i]) != 0;
      // Each report before the last has to be accepted, so the stall row fails if the stop comes
      // one report early, at the tenth repeat.
      if (i + 1 < c.counts.size()) {
        ASSERT_TRUE(answer) << i;
      }
    }
    EXPECT_EQ(answer, c.lastAnswer);
    EXPECT_EQ(Caption(window), c.caption);
  }
}

TEST_F(ProgressWindowTest, KeepsItsPlaceInTheProfileAndCentresAnOffScreenOne) {
  const auto place = [](CWnd& window) {
    RECT r;
    window.GetWindowRect(&r);
    return r;
  };
  RECT centred;
  {
    CProgressWindow window;
    ASSERT_TRUE(window.Create(nullptr, "Progress", TRUE));
    centred = place(window);
    window.SetWindowPos(nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }  // destroyed: the place is saved
  // The default of -1 tells a missing entry from a saved one.
  EXPECT_EQ(app_.GetProfileInt(kProgressSection, "X", -1), 30u);
  EXPECT_EQ(app_.GetProfileInt(kProgressSection, "Y", -1), 40u);
  {
    CProgressWindow window;
    ASSERT_TRUE(window.Create(nullptr, "Progress", TRUE));
    EXPECT_EQ(place(window).left, 30);
    EXPECT_EQ(place(window).top, 40);
    window.DestroyWindow();
  }
  // This has to follow the DestroyWindow above, which saves the place again. Only X is off the
  // screen, yet Y is expected at the centre too: the saved place is dropped as a whole.
  app_.WriteProfileInt(kProgressSection, "X", GetSystemMetrics(SM_CXSCREEN) + 10);
  CProgressWindow window;
  ASSERT_TRUE(window.Create(nullptr, "Progress", TRUE));
  EXPECT_EQ(place(window).left, centred.left);
  EXPECT_EQ(place(window).top, centred.top);

  // The picture: the text line's text and the bar filled to its half in
  // the shades of its blue (COLORREF 0xCC6666), the rest not.
  window.SetText("Downloading the update to\nC:\\WINDOWS\\TEMP\\OrvaneSetup.exe");
  window.OnBegin(0, 1000, 1000, 0);
  window.OnProgress(500);
  RECT bar, text;
  window.Bar().GetWindowRect(&bar);
  window.ScreenToClient(&bar);
  window.GetDlgItem(kProgressTextId)->GetWindowRect(&text);
  window.ScreenToClient(&text);
  const std::string path = tamso_testing::RunFolder(TAMSO_TEST_OUTPUT_DIR) + "/progress_window.png";
  window.GetWidget()->grab().toImage().save(QString::fromStdString(path));
  const int middle = (bar.left + bar.right) / 2;
  const auto box = [](int l, int t, int r, int b) {
    return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
  };
  // The probes keep 3 pixels off the bar's edges and 4 off its middle, where the fill ends at 500
  // of 1000. A bar from 10 to 210 has its middle at 110, so 13 to 106 must be blue and 114 to 207
  // must not.
  EXPECT_EQ(Python("update_pictures.py " + path + " text:" + box(text.left, text.top, text.right, text.bottom) +
                   " blue:" + box(bar.left + 3, bar.top + 3, middle - 4, bar.bottom - 3) + ",yes" +
                   " blue:" + box(middle + 4, bar.top + 3, bar.right - 3, bar.bottom - 3) + ",no"),
            0);
}

}  // namespace
