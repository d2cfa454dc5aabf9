// devrescan on a machine: the brand card's present instances are removed
// and come back as new instances while every other device stays; with no
// card the prompt is shown and the wait (on the one clock, virtual here)
// ends when a card arrives, when the user closes the prompt, or after 30 s.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/afx/messages/message_pump.h"
#include "platform/afx/windows/wnd.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/setupapi/setupapi_devices.h"
#include "platform/win32/system/system_version.h"
#include "tools/devrescan/devrescan.h"
#include "tools/tests/tool_machine_fixture.h"

namespace tools_test {
namespace {

using Time = kernel::Clock::Time;
constexpr Time kMs = kernel::Clock::kMillisecond;

class DevrescanTest : public ToolMachineTest {
 protected:
  // Schedules `action` at `at` ms after the run starts.
  void At(Time at, std::function<void()> action) { actions_.push_back({at, std::move(action)}); }
  // Whether the prompt is up at `at` ms.
  void CheckPromptAt(Time at, bool shown) {
    At(at, [this, at, shown] {
      EXPECT_EQ(FindWindowA(nullptr, "Install Adapter") != nullptr, shown) << "at " << at << " ms";
    });
  }

  // Runs devrescan on a thread of the clock while this (the GUI) thread
  // shows the prompt; the run's length on the clock.
  Time Run() {
    kernel::Clock& clock = kernel::Clock::Get();
    const Time start = clock.Now();
    for (auto& [at, action] : actions_) clock.ScheduleAt(start + at * kMs, action);
    std::atomic<bool> done{false};
    std::atomic<Time> end{0};
    clock.SpawnParticipant([&] {
      EXPECT_EQ(devrescan::Run(), 0);
      end = kernel::Clock::Get().Now();
      done = true;
    });
    clock.Leave();
    EXPECT_TRUE(afx::PumpUntil([&] { return done.load(); }, afx::kNoTimeLimit));
    EXPECT_EQ(FindWindowA(nullptr, "Install Adapter"), nullptr) << "the prompt is closed at the end";
    return (end - start) / kMs;
  }

  std::vector<std::pair<Time, std::function<void()>>> actions_;
};

TEST_F(DevrescanTest, BrandInstancesAreRemovedAndComeBackOthersStay) {
  BuildTree({Function(1, kBrandCard), Function(2, kBrandCard), Function(3, kOtherVendor, "rtl8139")});
  const std::string first = tree_->InstanceIdOfSlot(1);
  const std::string second = tree_->InstanceIdOfSlot(2);
  const std::string other = tree_->InstanceIdOfSlot(3);
  win32::DeviceInstance stale;
  stale.instanceId = "PCI\\VEN_7B5D&DEV_6A11&SUBSYS_6A117B5D&REV_20\\7&48";
  stale.hardwareIds = {"PCI\\VEN_7B5D&DEV_6A11&SUBSYS_6A117B5D&REV_20"};
  stale.classGuid = win32::kNetClassGuid;
  stale.className = "Net";
  ASSERT_TRUE(win32::WriteDeviceInstance(stale));
  CheckPromptAt(2400, false);

  // 2 s after the removal, 0.5 s after the re-enumeration, no prompt.
  EXPECT_EQ(Run(), 2500u);
  EXPECT_EQ(stopped_, (std::vector<unsigned>{1, 2}));
  EXPECT_EQ(started_, (std::vector<unsigned>{1, 2, 3, 1, 2}));
  const std::string firstAgain = tree_->InstanceIdOfSlot(1);
  const std::string secondAgain = tree_->InstanceIdOfSlot(2);
  EXPECT_NE(firstAgain, first);
  EXPECT_NE(secondAgain, second);
  EXPECT_EQ(tree_->InstanceIdOfSlot(3), other);
  std::vector<std::string> ids = win32::DeviceInstanceIds();
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> expected = {firstAgain, secondAgain, other, stale.instanceId};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
  EXPECT_FALSE(win32::ReadDeviceInstance(stale.instanceId)->present);
  EXPECT_TRUE(win32::ReadDeviceInstance(firstAgain)->present);
}

TEST_F(DevrescanTest, WithoutACardThePromptWaitsForOneToArrive) {
  BuildTree({Function(3, kOtherVendor, "rtl8139")});
  CheckPromptAt(1000, true);
  // Inserted 100 ms after the eleventh poll; the twelfth finds it.
  At(500 + 11 * 500 + 100, [this] { tree_->Plug(Function(4, kBrandCard)); });
  EXPECT_EQ(Run(), 500u + 12 * 500);
  EXPECT_EQ(started_, (std::vector<unsigned>{3, 4}));
  EXPECT_TRUE(stopped_.empty());
}

TEST_F(DevrescanTest, WithoutACardThePromptClosesAfterThirtySeconds) {
  BuildTree({Function(3, kOtherVendor, "rtl8139")});
  CheckPromptAt(1000, true);
  CheckPromptAt(30400, true);
  EXPECT_EQ(Run(), 500u + 60 * 500);
}

TEST_F(DevrescanTest, ClosingThePromptEndsTheWaitAtTheNextPoll) {
  BuildTree({});
  At(3100, [] {
    HWND prompt = FindWindowA(nullptr, "Install Adapter");
    ASSERT_NE(prompt, nullptr);
    afx::RunOnGuiThread([&] {
      auto* box = qobject_cast<QMessageBox*>(CWnd::FromHandle(prompt)->GetWidget());
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->text().toStdString(), "Please insert your Wireless Lan Card now !");
      ASSERT_EQ(box->buttons().size(), 1);
      box->button(QMessageBox::Ok)->click();
    });
    // The user's click is done once the box is gone.
    while (FindWindowA(nullptr, "Install Adapter") != nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  EXPECT_EQ(Run(), 3500u);
}

TEST_F(DevrescanTest, WhichDevicesMatchAndHowTheyAreRemoved) {
  auto device = [](const std::string& id, std::vector<std::string> hardwareIds, bool present) {
    win32::DeviceInstance d;
    d.instanceId = id;
    d.hardwareIds = std::move(hardwareIds);
    d.classGuid = win32::kNetClassGuid;
    d.className = "Net";
    d.present = present;
    d.statusFlags = 0x8;
    ASSERT_TRUE(win32::WriteDeviceInstance(d));
  };
  win32::RegisterDeviceClass(win32::kNetClassGuid, "Net");
  win32::RegisterDeviceClass(win32::kUnknownClassGuid, "Unknown");
  device("PCI\\A\\1", {"PCI\\ven_7b5d&dev_6a11&subsys_00000000"}, true);                 // lower case: matches
  device("PCI\\B\\1", {"PCI\\VEN_1111&DEV_2222", "PCI\\VEN_7B5D&DEV_6A11"}, true);       // second ID only
  device("PCI\\C\\1", {"PCI\\VEN_7B5D&DEV_6A11&REV_20"}, false);                         // not present
  device("PCI\\D\\1", {"PCI\\VEN_7B5D&DEV_6A1"}, true);                                  // shorter device id
  const std::string pattern = "VEN_7B5D&DEV_6A11";
  EXPECT_EQ(devrescan::CountMatchingDevices("Net", pattern), 1);
  EXPECT_EQ(devrescan::CountMatchingDevices("unknown", pattern), 1) << "every class is walked";
  EXPECT_EQ(devrescan::CountMatchingDevices("Bogus", pattern), 0) << "a class the system does not know";
  EXPECT_EQ(devrescan::CountMatchingDevices("Net", ""), 3) << "the empty pattern matches every present device";

  // The removal on both families: the instance goes.
  for (const char* version : {"4.10", "5.1"}) {
    SCOPED_TRACE(version);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", &key), ERROR_SUCCESS);
    RegSetValueExA(key, "CurrentVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                   static_cast<DWORD>(std::strlen(version) + 1));
    RegCloseKey(key);
    device("PCI\\A\\1", {"PCI\\VEN_7B5D&DEV_6A11"}, true);
    EXPECT_EQ(devrescan::RemoveMatchingDevices("Net", pattern, true), 1);
    EXPECT_FALSE(win32::ReadDeviceInstance("PCI\\A\\1"));
    EXPECT_EQ(devrescan::CountMatchingDevices("Net", pattern), 0);
  }
  EXPECT_TRUE(win32::ReadDeviceInstance("PCI\\B\\1"));
  EXPECT_TRUE(win32::ReadDeviceInstance("PCI\\C\\1"));
}

TEST_F(DevrescanTest, ReenumerationNeedsTheLocalMachine) {
  BuildTree({});
  EXPECT_TRUE(devrescan::ReenumerateDevices(nullptr));
  EXPECT_TRUE(devrescan::ReenumerateDevices(""));
  EXPECT_FALSE(devrescan::ReenumerateDevices("\\\\ELSEWHERE"));
}

}  // namespace
}  // namespace tools_test
