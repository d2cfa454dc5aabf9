// The notification-area icons: Shell_NotifyIcon hands every record to the
// host installed, and TrayIconRect asks that host where an icon stands;
// without a notification area (the offscreen desktop) the default host
// refuses both, as Windows does without a shell.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "platform/afx/desktop/shell_notify_icon.h"

namespace {

// Places each added icon in a row of 16-pixel cells at the screen's foot.
class RowTray : public afx::TrayHost {
 public:
  BOOL Apply(DWORD message, const NOTIFYICONDATAA& data) override {
    const auto key = std::make_pair(data.hWnd, data.uID);
    if (message == NIM_ADD) {
      if (cells_.count(key)) return FALSE;
      cells_[key] = next_++;
    } else if (message == NIM_DELETE) {
      return cells_.erase(key) != 0;
    }
    return cells_.count(key) != 0;
  }
  BOOL IconRect(HWND window, UINT id, RECT* out) override {
    auto it = cells_.find(std::make_pair(window, id));
    if (it == cells_.end()) return FALSE;
    *out = RECT{1000 + 16 * it->second, 740, 1016 + 16 * it->second, 756};
    return TRUE;
  }

 private:
  std::map<std::pair<HWND, UINT>, int> cells_;
  int next_ = 0;
};

NOTIFYICONDATAA Record(HWND window, UINT id) {
  NOTIFYICONDATAA data;
  std::memset(&data, 0, sizeof data);
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = id;
  data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  return data;
}

TEST(TrayIconTest, TheHostTellsWhereEachShownIconStands) {
  RowTray tray;
  afx::SetTrayHost(&tray);
  const HWND a = reinterpret_cast<HWND>(0x10), b = reinterpret_cast<HWND>(0x20);
  NOTIFYICONDATAA first = Record(a, 0), second = Record(b, 7);
  RECT r{1, 2, 3, 4};
  EXPECT_FALSE(afx::TrayIconRect(a, 0, &r));  // not added: untouched
  EXPECT_EQ(r.left, 1);
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &first));
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &second));
  ASSERT_TRUE(afx::TrayIconRect(b, 7, &r));
  EXPECT_EQ(r.left, 1016);
  EXPECT_EQ(r.bottom, 756);
  EXPECT_FALSE(afx::TrayIconRect(b, 0, &r));  // the id counts, not only the window
  EXPECT_FALSE(afx::TrayIconRect(a, 0, nullptr));
  ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &first));
  EXPECT_FALSE(afx::TrayIconRect(a, 0, &r));
  afx::SetTrayHost(nullptr);
}

TEST(TrayIconTest, WithoutANotificationAreaNothingIsShownOrPlaced) {
  afx::SetTrayHost(nullptr);
  NOTIFYICONDATAA data = Record(reinterpret_cast<HWND>(0x30), 0);
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &data));
  RECT r{};
  EXPECT_FALSE(afx::TrayIconRect(data.hWnd, 0, &r));
  EXPECT_FALSE(Shell_NotifyIcon(7, &data));  // no such message
}

}  // namespace
