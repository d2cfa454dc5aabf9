// One virtual time for the framework, the Win32 layer and the driver's
// kernel environment: a window timer, a Win32 wait that times out and a
// driver timer, each with a period drawn from the run's seed, all fire at
// their own multiples of their periods on the one clock, whether the GUI
// thread waits for messages at rest, inside a modal dialog or inside a
// message box. The same seed gives the same run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/dialogs/dialog_template.h"
#include "platform/afx/dialogs/message_box.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/messages/window_timers.h"
#include "platform/afx/windows/wnd.h"
#include "platform/afx/messages/tests/driver_ticker.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/clock/run_seed.h"
#include "platform/win32/objects/kernel_objects.h"

namespace {

using kernel::Clock;

constexpr int kFirings = 3;
constexpr UINT_PTR kTimerId = 7;
constexpr UINT kAllFired = WM_APP + 1;
constexpr UINT kDialogId = 9101;
constexpr char kBoxCaption[] = "one clock box";

// What fired, at which clock time (ms since the run started).
using Log = std::vector<std::pair<uint64_t, std::string>>;

struct Periods {
  UINT window, wait, driver;
};

// Periods of 100 to 1099 ms from the run's seed.
Periods PeriodsOfTheRun() {
  auto pick = [](const char* name) { return static_cast<UINT>(100 + kernel::SeedFor(name) % 1000); };
  return {pick("one clock: window"), pick("one clock: wait"), pick("one clock: driver")};
}

struct RunLog {
  Clock::Time start = 0;
  HWND host = nullptr;
  std::mutex lock;
  Log log;
  std::atomic<int> window{0}, wait{0}, driver{0};
  void Note(const char* what, std::atomic<int>& count) {
    const uint64_t at = (Clock::Get().Now() - start) / Clock::kMillisecond;
    {
      std::lock_guard<std::mutex> hold(lock);
      log.emplace_back(at, what);
    }
    ++count;
    if (AllFired()) ::PostMessageA(host, kAllFired, 0, 0);
  }
  bool AllFired() const { return window == kFirings && wait == kFirings && driver == kFirings; }
};

// Holds the window timer and hears that every participant has fired.
class HostWindow : public CWnd {
 public:
  RunLog* run = nullptr;
  std::function<void()> onAllFired;

 protected:
  void OnTimer(UINT_PTR) {
    run->Note("window", run->window);
    if (run->window == kFirings) KillTimer(kTimerId);
  }
  LRESULT OnAllFired(WPARAM, LPARAM) {
    if (onAllFired) onAllFired();
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HostWindow, CWnd)
  ON_WM_TIMER()
  ON_MESSAGE(kAllFired, OnAllFired)
END_MESSAGE_MAP()

// Where the GUI thread waits while the participants fire.
enum class Waiting { AtRest, InModalDialog, InMessageBox };

class OneClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oneclock::ResetKernel();
    afx::RegisterDialogTemplate(
        {kDialogId, 0, 0, 100, 40, WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, "waiting", "MS Shell Dlg", 8, {}});
  }
  void TearDown() override {
    kernel::SetRunSeed(kernel::kDefaultRunSeed);
    EXPECT_EQ(oneclock::KernelViolations(), "");
    oneclock::ResetKernel();
  }

  // One run under `seed`: the log sorted by time (and name where two fire
  // at the same instant, as their threads then run in either order).
  Log RunWith(uint64_t seed, Waiting where, Periods* periodsOut) {
    kernel::SetRunSeed(seed);
    const Periods periods = PeriodsOfTheRun();
    *periodsOut = periods;
    RunLog run;
    run.start = Clock::Get().Now();

    HostWindow host;
    host.run = &run;
    EXPECT_TRUE(host.CreateEx(0, "one clock", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
    run.host = host.m_hWnd;
    host.SetTimer(kTimerId, periods.window, nullptr);

    oneclock::DriverTicker driver(periods.driver, kFirings, [&] { run.Note("driver", run.driver); });

    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> waiterReady{false};
    std::thread waiter([&] {
      Clock::Get().Join();
      waiterReady = true;
      for (int i = 0; i < kFirings; ++i) {
        if (WaitForSingleObject(never, periods.wait) != WAIT_TIMEOUT) break;
        run.Note("wait", run.wait);
      }
      Clock::Get().Leave();
    });
    while (!waiterReady) std::this_thread::yield();

    bool ended = false;
    switch (where) {
      case Waiting::AtRest:
        host.onAllFired = [&] { ended = true; };
        afx::PumpOnClockUntil([&] { return ended; }, run.start + 60 * Clock::kSecond);
        break;
      case Waiting::InModalDialog: {
        CDialog dialog(kDialogId);
        host.onAllFired = [&] {
          ended = true;
          dialog.EndDialog(IDOK);
        };
        EXPECT_EQ(dialog.DoModal(), IDOK);
        break;
      }
      case Waiting::InMessageBox:
        host.onAllFired = [&] {
          ended = true;
          ::SendMessageA(::FindWindowA(nullptr, kBoxCaption), WM_CLOSE, 0, 0);
        };
        EXPECT_EQ(MessageBoxA(nullptr, "waiting", kBoxCaption, MB_OK), IDOK);
        break;
    }
    EXPECT_TRUE(ended) << "the GUI thread stopped waiting before every participant fired " << kFirings << " times";
    {
      Clock::IdleScope joining;
      waiter.join();
    }
    CloseHandle(never);
    host.DestroyWindow();
    std::lock_guard<std::mutex> hold(run.lock);
    Log log = run.log;
    std::sort(log.begin(), log.end());
    return log;
  }
};

TEST_F(OneClockTest, WindowTimerWin32WaitAndDriverTimerShareOneVirtualTime) {
  for (const Waiting where : {Waiting::AtRest, Waiting::InModalDialog, Waiting::InMessageBox}) {
    SCOPED_TRACE(static_cast<int>(where));
    Periods periods{};
    const Log first = RunWith(20261216, where, &periods);

    // Each fired at exactly its own multiples of its period.
    Log expected;
    for (int k = 1; k <= kFirings; ++k) {
      expected.emplace_back(uint64_t{periods.window} * k, "window");
      expected.emplace_back(uint64_t{periods.wait} * k, "wait");
      expected.emplace_back(uint64_t{periods.driver} * k, "driver");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(first, expected) << "periods " << periods.window << ", " << periods.wait << ", " << periods.driver;

    // The same seed gives the same run; another seed other periods.
    Periods again{};
    EXPECT_EQ(RunWith(20261216, where, &again), first);
    Periods other{};
    EXPECT_NE(RunWith(7, where, &other), first);
  }
}

}  // namespace
