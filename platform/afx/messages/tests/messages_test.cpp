// Message maps, SendMessage and PostMessage: each message reaches the
// handler its map names, with its number and arguments; a send from a worker
// runs on the GUI thread while the worker waits; posts keep their order and
// pass the application's filter; a send to a window that goes away does not
// leave its sender hanging.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/afx/messages/message_pump.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/application/win_app.h"
#include "platform/afx/windows/wnd.h"

namespace {

struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool onGuiThread;
};

class BaseWindow : public CWnd {
 public:
  std::vector<Received> received;
  std::vector<UINT> commands;
  LRESULT Record(UINT message, WPARAM w, LPARAM l) {
    received.push_back({message, w, l, afx::IsGuiThread()});
    return static_cast<LRESULT>(message) + 1;
  }
  LRESULT OnConnectionNotice(WPARAM w, LPARAM l) { return Record(WM_CONNECTION_NOTICE, w, l); }
  LRESULT OnTrayState(WPARAM w, LPARAM l) { return Record(WM_TRAY_STATE, w, l); }
  void OnRange(UINT id) { commands.push_back(id); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseWindow, CWnd)
  ON_MESSAGE(WM_CONNECTION_NOTICE, OnConnectionNotice)
  ON_MESSAGE(WM_TRAY_STATE, OnTrayState)
  ON_COMMAND_RANGE(10500, 10755, OnRange)
END_MESSAGE_MAP()

// A derived map comes first; what it does not name falls to the base map.
class DerivedWindow : public BaseWindow {
 public:
#define RECORDER(name, msg) \
  LRESULT name(WPARAM w, LPARAM l) { return Record(msg, w, l); }
  RECORDER(OnNetworkJoined, WM_NETWORK_JOINED)
  RECORDER(OnCheckConnection, WM_CHECK_CONNECTION)
  RECORDER(OnShowBalloon, WM_SHOW_BALLOON)
  RECORDER(OnProfilePageChanged, WM_PROFILE_PAGE_CHANGED)
  RECORDER(OnRefreshStatusPage, WM_REFRESH_STATUS_PAGE)
  RECORDER(OnShowTrayIcon, WM_SHOW_TRAY_ICON)
  RECORDER(OnZeroConfigState, WM_ZERO_CONFIG_STATE)
  RECORDER(OnRefreshNetworks, WM_REFRESH_NETWORKS)
  RECORDER(OnExitUtility, WM_EXIT_UTILITY)
  RECORDER(OnHideMain, WM_HIDE_MAIN)
  RECORDER(OnTrayNotify, WM_TRAY_NOTIFY)
  RECORDER(OnGetCellInfo, WM_LIST_GETCELLINFO)
  RECORDER(OnCheckChanged, WM_LIST_CHECKCHANGED)
  RECORDER(OnLinkClicked, WM_LINK_CLICKED)
  LRESULT OnDerivedTrayState(WPARAM w, LPARAM l) { return Record(WM_TRAY_STATE, w, l) + 1000; }
#undef RECORDER
  void OnExit() { exitCommands++; }
  int exitCommands = 0;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedWindow, BaseWindow)
  ON_MESSAGE(WM_NETWORK_JOINED, OnNetworkJoined)
  ON_MESSAGE(WM_CHECK_CONNECTION, OnCheckConnection)
  ON_MESSAGE(WM_SHOW_BALLOON, OnShowBalloon)
  ON_MESSAGE(WM_PROFILE_PAGE_CHANGED, OnProfilePageChanged)
  ON_MESSAGE(WM_REFRESH_STATUS_PAGE, OnRefreshStatusPage)
  ON_MESSAGE(WM_SHOW_TRAY_ICON, OnShowTrayIcon)
  ON_MESSAGE(WM_ZERO_CONFIG_STATE, OnZeroConfigState)
  ON_MESSAGE(WM_REFRESH_NETWORKS, OnRefreshNetworks)
  ON_MESSAGE(WM_EXIT_UTILITY, OnExitUtility)
  ON_MESSAGE(WM_HIDE_MAIN, OnHideMain)
  ON_MESSAGE(WM_TRAY_NOTIFY, OnTrayNotify)
  ON_MESSAGE(WM_LIST_GETCELLINFO, OnGetCellInfo)
  ON_MESSAGE(WM_LIST_CHECKCHANGED, OnCheckChanged)
  ON_MESSAGE(WM_LINK_CLICKED, OnLinkClicked)
  ON_MESSAGE(WM_TRAY_STATE, OnDerivedTrayState)
  ON_BN_CLICKED(10009, OnExit)
END_MESSAGE_MAP()

class MessagesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window.CreateEx(0, "messages", WS_POPUP, RECT{0, 0, 100, 100}, nullptr, 0));
  }
  DerivedWindow window;
};

TEST_F(MessagesTest, EachPrivateMessageReachesItsHandlerWithItsNumberAndArguments) {
  // The numbers are those of the program's message table.
  const struct {
    UINT message;
    UINT number;
  } table[] = {
      {WM_LINK_CLICKED, 0x465},      {WM_CONNECTION_NOTICE, 0x466}, {WM_NETWORK_JOINED, 0x467},
      {WM_CHECK_CONNECTION, 0x468},  {WM_SHOW_BALLOON, 0x469},      {WM_PROFILE_PAGE_CHANGED, 0x46B},
      {WM_REFRESH_STATUS_PAGE, 0x46C}, {WM_SHOW_TRAY_ICON, 0x46D},  {WM_ZERO_CONFIG_STATE, 0x46E},
      {WM_REFRESH_NETWORKS, 0x46F},  {WM_EXIT_UTILITY, 0x474},      {WM_HIDE_MAIN, 0x666},
      {WM_TRAY_NOTIFY, 0x80C8},      {WM_LIST_GETCELLINFO, 3003},   {WM_LIST_CHECKCHANGED, 3004},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.number);
    EXPECT_EQ(row.message, row.number);
    window.received.clear();
    const LRESULT result = ::SendMessage(window.m_hWnd, row.number, 7, -3);
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].message, row.number);
    EXPECT_EQ(window.received[0].wParam, 7u);
    EXPECT_EQ(window.received[0].lParam, -3);
    EXPECT_EQ(result, static_cast<LRESULT>(row.number) + 1);
  }
}

TEST_F(MessagesTest, DerivedEntriesComeFirstAndCommandsMatchIdAndCode) {
  // WM_TRAY_STATE is in both maps: the derived one answers.
  EXPECT_EQ(window.SendMessage(WM_TRAY_STATE, 1, 0), static_cast<LRESULT>(WM_TRAY_STATE) + 1 + 1000);
  // The base map still serves what the derived one does not name.
  EXPECT_EQ(window.SendMessage(WM_CONNECTION_NOTICE, 2, 0), static_cast<LRESULT>(WM_CONNECTION_NOTICE) + 1);

  const struct {
    WPARAM wParam;
    int exits;
    std::vector<UINT> range;
  } commands[] = {
      {MAKELONG(10009, BN_CLICKED), 1, {}},
      {MAKELONG(10009, 1), 0, {}},  // another notification code of the same id
      {MAKELONG(10500, 0), 0, {10500}},
      {MAKELONG(10755, 0), 0, {10755}},
      {MAKELONG(10756, 0), 0, {}},  // just past the range
      {MAKELONG(10499, 0), 0, {}},
  };
  for (const auto& row : commands) {
    window.exitCommands = 0;
    window.commands.clear();
    window.SendMessage(WM_COMMAND, row.wParam, 0);
    EXPECT_EQ(window.exitCommands, row.exits) << row.wParam;
    EXPECT_EQ(window.commands, row.range) << row.wParam;
  }
}

TEST_F(MessagesTest, SendFromWorkerRunsOnGuiThreadAndWaitsForTheResult) {
  std::atomic<LRESULT> result{0};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    result = ::SendMessage(window.m_hWnd, WM_NETWORK_JOINED, 1, 0);
    returned = true;
  });
  // The worker cannot return before the GUI thread has handled the message.
  QThread::msleep(50);
  EXPECT_FALSE(returned);
  EXPECT_TRUE(afx::PumpUntil([&] { return returned.load(); }, afx::kNoTimeLimit));
  worker.join();
  ASSERT_EQ(window.received.size(), 1u);
  EXPECT_TRUE(window.received[0].onGuiThread);
  EXPECT_EQ(result, static_cast<LRESULT>(WM_NETWORK_JOINED) + 1);
}

TEST_F(MessagesTest, SendToWindowDestroyedBeforeDeliveryReleasesTheSender) {
  std::atomic<bool> returned{false};
  std::atomic<LRESULT> result{-1};
  std::thread worker([&] {
    result = ::SendMessage(window.m_hWnd, WM_TRAY_STATE, 1, 0);
    returned = true;
  });
  QThread::msleep(50);
  window.DestroyWindow();  // before the GUI thread handles the queue
  EXPECT_TRUE(afx::PumpUntil([&] { return returned.load(); }, afx::kNoTimeLimit));
  worker.join();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(window.received.empty());
}

class FilteringApp : public CWinApp {
 public:
  BOOL ProcessMessageFilter(int code, LPMSG msg) override {
    seen.push_back(msg->message);
    return msg->message == WM_REFRESH_NETWORKS ? TRUE : FALSE;  // consumes one kind
  }
  std::vector<UINT> seen;
};

TEST_F(MessagesTest, PostedMessagesKeepOrderAndPassTheFilter) {
  FilteringApp app;
  const UINT posted[] = {WM_CHECK_CONNECTION, WM_REFRESH_NETWORKS, WM_HIDE_MAIN, WM_EXIT_UTILITY};
  for (UINT m : posted) EXPECT_TRUE(window.PostMessage(m, 0, 0));
  // Nothing is delivered until the GUI thread handles its queue.
  EXPECT_TRUE(window.received.empty());
  QApplication::processEvents();
  EXPECT_EQ(app.seen, std::vector<UINT>(std::begin(posted), std::end(posted)));
  std::vector<UINT> delivered;
  for (const Received& r : window.received) delivered.push_back(r.message);
  EXPECT_EQ(delivered, (std::vector<UINT>{WM_CHECK_CONNECTION, WM_HIDE_MAIN, WM_EXIT_UTILITY}));
  // Sends are not taken from the queue, so the filter does not see them.
  app.seen.clear();
  window.SendMessage(WM_REFRESH_NETWORKS, 0, 0);
  EXPECT_TRUE(app.seen.empty());
  EXPECT_EQ(window.received.back().message, WM_REFRESH_NETWORKS);
}

TEST_F(MessagesTest, PostToAnUnknownHandleFails) {
  HWND gone = window.m_hWnd;
  window.DestroyWindow();
  EXPECT_FALSE(::PostMessage(gone, WM_CHECK_CONNECTION, 0, 0));
  EXPECT_EQ(CWnd::FromHandle(gone), nullptr);
}

}  // namespace
