// Device-interface events reach, as WM_DEVICECHANGE with a record naming
// the device, exactly the windows registered for the device's class, also
// when delivered from another thread; other events are not delivered.
#include <gtest/gtest.h>

#include <QThread>
#include <cstring>
#include <thread>

#include "platform/afx/messages/device_change.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/windows/wnd.h"

namespace {

// Registers one window for each of two device classes and leaves a third unregistered, then
// delivers events and compares what each window heard. Listener copies the records as they arrive,
// so the checks can run after all deliveries are over. The number returned by a delivery is
// checked too, as the count of windows reached. The last part takes away one registration and one
// window and expects silence from both.
constexpr GUID kLanClass = {0xAD498944, 0x762F, 0x11D0, {0x8D, 0xCB, 0x00, 0xC0, 0x4F, 0xC3, 0x35, 0x8C}};
constexpr GUID kOtherClass = {0x4D36E972, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

class Listener : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DEVICECHANGE) {
      const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(lParam);
      // The class is stored as a comparison with kLanClass and the thread is noted during the
      // call, as neither can be told afterwards from the event code.
      heard.push_back({wParam, record->dbcc_size, record->dbcc_devicetype, record->dbcc_classguid == kLanClass,
                       record->dbcc_name, afx::IsGuiThread()});
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  struct Heard {
    WPARAM event;
    DWORD size, deviceType;
    bool lanClass;
    std::string name;
    bool onGuiThread;
  };
  std::vector<Heard> heard;
};

HDEVNOTIFY Register(CWnd& window, const GUID& interfaceClass) {
  DEV_BROADCAST_DEVICEINTERFACE_A filter;
  // Zeroed first, so that the fields not set below, the name among them, hold no stray bytes.
  std::memset(&filter, 0, sizeof filter);
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = interfaceClass;
  return RegisterDeviceNotificationA(window.m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

TEST(DeviceChangeTest, RegisteredWindowsOfTheClassHearArrivalsAndRemovals) {
  Listener lan, other, unregistered;
  for (Listener* w : {&lan, &other, &unregistered})
    ASSERT_TRUE(w->CreateEx(0, "listener", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
  HDEVNOTIFY lanRegistration = Register(lan, kLanClass);
  HDEVNOTIFY otherRegistration = Register(other, kOtherClass);
  ASSERT_NE(lanRegistration, nullptr);
  ASSERT_NE(otherRegistration, nullptr);

  const std::string name = "\\\\?\\PCI#VEN_1799&DEV_0001#4&1234#{ad498944-762f-11d0-8dcb-00c04fc3358c}";
  EXPECT_EQ(afx::DeliverDeviceInterfaceEvent(DBT_DEVICEARRIVAL, kLanClass, name), 1);
  // -1 stands for "no answer yet"; a delivery count is 0 or more, which ends the pump below.
  int fromWorker = -1;
  std::thread worker([&] { fromWorker = afx::DeliverDeviceInterfaceEvent(DBT_DEVICEREMOVECOMPLETE, kLanClass, "x"); });
  // The worker's event is expected to be handled on this thread, so messages must be served before
  // the join; joining first would block the thread that has to run the handler.
  ASSERT_TRUE(afx::PumpUntil([&] { return fromWorker >= 0; }, afx::kNoTimeLimit));
  worker.join();
  EXPECT_EQ(fromWorker, 1);
  EXPECT_EQ(afx::DeliverDeviceInterfaceEvent(0x0007, kLanClass, name), 0);  // not an interface arrival or removal

  ASSERT_EQ(lan.heard.size(), 2u);
  EXPECT_EQ(lan.heard[0].event, DBT_DEVICEARRIVAL);
  // 28 bytes of fixed fields precede the name (three DWORDs and a 16-byte GUID), then come its 71
  // characters and the terminator: 100 in all.
  EXPECT_EQ(lan.heard[0].size, 28 + name.size() + 1);
  EXPECT_EQ(lan.heard[0].deviceType, DBT_DEVTYP_DEVICEINTERFACE);
  EXPECT_TRUE(lan.heard[0].lanClass);
  EXPECT_EQ(lan.heard[0].name, name);
  EXPECT_EQ(lan.heard[1].event, DBT_DEVICEREMOVECOMPLETE);
  // 28 + 1 + 1 would be 30, below the structure's own padded size of 32.
  EXPECT_EQ(lan.heard[1].size, 32u);  // a short name still fills the whole record
  EXPECT_EQ(lan.heard[1].name, "x");
  EXPECT_TRUE(lan.heard[1].onGuiThread);
  EXPECT_TRUE(other.heard.empty());
  EXPECT_TRUE(unregistered.heard.empty());

  // A registration removed, or a window gone, hears nothing more.
  EXPECT_TRUE(UnregisterDeviceNotification(lanRegistration));
  // Only the window goes here; its registration is still held and is released at the end.
  other.DestroyWindow();
  EXPECT_EQ(afx::DeliverDeviceInterfaceEvent(DBT_DEVICEARRIVAL, kLanClass, name), 0);
  EXPECT_EQ(afx::DeliverDeviceInterfaceEvent(DBT_DEVICEARRIVAL, kOtherClass, name), 0);
  EXPECT_EQ(lan.heard.size(), 2u);
  EXPECT_TRUE(UnregisterDeviceNotification(otherRegistration));
}

}  // namespace
