// Window timers on virtual and on real time: a timer fires each period and
// not before; setting an id again replaces it; a killed timer's queued tick
// is dropped; timers keep firing inside a nested modal loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <vector>

#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/messages/window_timers.h"
#include "platform/afx/windows/wnd.h"

namespace {

constexpr UINT_PTR kCheckTimer = 0x123126;  // ids wider than 16 bits
constexpr UINT_PTR kOtherTimer = 0x8F8923;

class TimerWindow : public CWnd {
 public:
  struct Tick {
    UINT_PTR id;
    uint64_t at;
  };
  std::vector<Tick> ticks;
  UINT_PTR killOnTick = 0;  // a timer this window kills when another ticks
  bool oneShot = false;
  void OnTimer(UINT_PTR id) {
    ticks.push_back({id, afx::CurrentTimeSource().NowMs()});
    if (oneShot) KillTimer(id);
    if (killOnTick != 0 && killOnTick != id) KillTimer(killOnTick);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TimerWindow, CWnd)
  ON_WM_TIMER()
END_MESSAGE_MAP()

class VirtualTimersTest : public testing::Test {
 protected:
  void SetUp() override {
    afx::SetTimeSource(&clock);
    ASSERT_TRUE(window.CreateEx(0, "timers", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
  }
  void TearDown() override {
    window.DestroyWindow();
    afx::SetTimeSource(nullptr);
  }
  std::vector<uint64_t> TimesOf(UINT_PTR id) const {
    std::vector<uint64_t> times;
    for (const auto& t : window.ticks)
      if (t.id == id) times.push_back(t.at);
    return times;
  }
  afx::VirtualTimeSource clock;
  TimerWindow window;
};

TEST_F(VirtualTimersTest, FiresEachPeriodAndNotBefore) {
  ASSERT_EQ(window.SetTimer(kCheckTimer, 2000), kCheckTimer);
  clock.Advance(1999);
  EXPECT_TRUE(window.ticks.empty());
  clock.Advance(1);
  clock.Advance(4000);
  EXPECT_EQ(TimesOf(kCheckTimer), (std::vector<uint64_t>{2000, 4000, 6000}));
}

TEST_F(VirtualTimersTest, OneShotHandlerAndLongTimerCostNothing) {
  window.oneShot = true;
  window.SetTimer(kCheckTimer, 2000);
  window.SetTimer(kOtherTimer, 30 * 60 * 1000);
  clock.Advance(60 * 60 * 1000);
  EXPECT_EQ(TimesOf(kCheckTimer), (std::vector<uint64_t>{2000}));
  EXPECT_EQ(TimesOf(kOtherTimer), (std::vector<uint64_t>{30 * 60 * 1000}));
}

TEST_F(VirtualTimersTest, SettingAnIdAgainReplacesIt) {
  window.oneShot = true;
  window.SetTimer(kCheckTimer, 2000);
  clock.Advance(1000);
  window.SetTimer(kCheckTimer, 2000);  // as a second connection notice re-arms the check
  clock.Advance(5000);
  EXPECT_EQ(TimesOf(kCheckTimer), (std::vector<uint64_t>{3000}));
}

TEST_F(VirtualTimersTest, KillDropsATickAlreadyQueued) {
  // Both fall due together; the first handler kills the second timer, whose
  // tick is then already in the queue.
  window.killOnTick = kOtherTimer;
  window.SetTimer(kCheckTimer, 100);
  window.SetTimer(kOtherTimer, 100);
  clock.Advance(100);
  EXPECT_EQ(TimesOf(kCheckTimer), (std::vector<uint64_t>{100}));
  EXPECT_TRUE(TimesOf(kOtherTimer).empty());
  EXPECT_FALSE(afx::HasWindowTimer(window.m_hWnd, kOtherTimer));
}

TEST_F(VirtualTimersTest, DestroyedWindowLosesItsTimers) {
  window.SetTimer(kCheckTimer, 100);
  HWND h = window.m_hWnd;
  window.DestroyWindow();
  EXPECT_FALSE(afx::HasWindowTimer(h, kCheckTimer));
  clock.Advance(1000);
  EXPECT_TRUE(window.ticks.empty());
}

// Real time: the main window's timer keeps ticking while a modal dialog's
// own loop runs on top of it.
class NestedDialog : public CDialog {
 public:
  NestedDialog(TimerWindow& main) : CDialog(9001), main_(main) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetTimer(1, 10);
    return TRUE;
  }
  void OnTimer(UINT_PTR) {
    if (main_.ticks.size() >= 3) EndDialog(IDOK);
  }
  DECLARE_MESSAGE_MAP()

 private:
  TimerWindow& main_;
};

BEGIN_MESSAGE_MAP(NestedDialog, CDialog)
  ON_WM_TIMER()
END_MESSAGE_MAP()

TEST(RealTimeTimersTest, KeepFiringInsideANestedModalLoop) {
  afx::RegisterDialogTemplate({9001, 0, 0, 100, 50, WS_POPUP | WS_CAPTION, 0, "nested", "Arial", 10, {}});
  TimerWindow main;
  ASSERT_TRUE(main.CreateEx(0, "main", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
  main.SetTimer(kCheckTimer, 20);
  NestedDialog dialog(main);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_GE(main.ticks.size(), 3u);
}

}  // namespace
