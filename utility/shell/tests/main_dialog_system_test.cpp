// What the main dialog takes from the system at initialisation: the system
// version chooses the adapter search (4: the 9x search, 5: the NT search,
// any other: none), and the window is registered for the arrivals and
// removals of network interfaces until the program ends; device and power
// broadcasts reach its window procedure.
#include <optional>

#include "platform/afx/device_change.h"
#include "platform/win32/registry.h"
#include "platform/win32/system_version.h"
#include "utility/shell/tests/shell_fixture.h"

namespace {

class MainDialogSystemTest : public ShellTest {
 protected:
  void SetMachineVersion(const std::optional<std::string>& version) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, win32::kCurrentVersionKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             &key, nullptr),
              ERROR_SUCCESS);
    RegDeleteValue(key, win32::kCurrentVersionValue);
    if (version)
      RegSetValueEx(key, win32::kCurrentVersionValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(version->c_str()),
                    static_cast<DWORD>(version->size() + 1));
    RegCloseKey(key);
  }
  ProgramFolder folder{{}};
};

TEST_F(MainDialogSystemTest, SystemVersionChoosesTheAdapterSearch) {
  const struct {
    const char* why;
    std::optional<std::string> version;
    DWORD major, minor;
    bool family9x;
    int searches9x, searchesNT;
  } cases[] = {
      {"Windows 98: the 9x search", "4.10", 4, 10, true, 1, 0},
      {"Windows XP: the NT search", "5.1", 5, 1, false, 0, 1},
      {"no version written: 5.1", std::nullopt, 5, 1, false, 0, 1},
      {"a later system: no search", "6.0", 6, 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    SetMachineVersion(c.version);
    OSVERSIONINFOA version{};
    bool family9x = !c.family9x;
    CUtilityDlg::Requests asked;
    RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
      version = d.SystemVersion();
      family9x = d.Family9x();
      asked = d.Requested();
      d.PostMessage(WM_EXIT_UTILITY, 0, 0);
    });
    EXPECT_EQ(version.dwOSVersionInfoSize, sizeof(OSVERSIONINFOA));
    EXPECT_EQ(version.dwMajorVersion, c.major);
    EXPECT_EQ(version.dwMinorVersion, c.minor);
    EXPECT_EQ(family9x, c.family9x);
    EXPECT_EQ(asked.searches9x, c.searches9x);
    EXPECT_EQ(asked.searchesNT, c.searchesNT);
  }
}

TEST_F(MainDialogSystemTest, NetworkInterfaceEventsReachTheWindowUntilTheProgramEnds) {
  constexpr GUID kVolumeClass = {0x53F5630D, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
  const std::string name = "\\\\?\\PCI#VEN_1799&DEV_0001#4&1F2E3D&0&60F0#{ad498944-762f-11d0-8dcb-00c04fc3358c}";
  std::vector<win32::DeviceNotificationRegistration> registered;
  HWND window = nullptr;
  HDEVNOTIFY kept = nullptr;
  int deliveredArrival = 0, deliveredOther = 0;
  CUtilityDlg::Requests afterArrival, afterOther, afterRemoval, afterPower;
  RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
    registered = win32::DeviceNotificationRegistrations();
    window = d.m_hWnd;
    kept = d.DeviceNotification();
    deliveredArrival = afx::DeliverDeviceInterfaceEvent(DBT_DEVICEARRIVAL, kNdisLanClassGuid, name);
    afterArrival = d.Requested();
    deliveredOther = afx::DeliverDeviceInterfaceEvent(DBT_DEVICEREMOVECOMPLETE, kVolumeClass, "volume");
    afterOther = d.Requested();
    afx::DeliverDeviceInterfaceEvent(DBT_DEVICEREMOVECOMPLETE, kNdisLanClassGuid, name);
    afterRemoval = d.Requested();
    d.SendMessage(WM_POWERBROADCAST, 4, 0);
    afterPower = d.Requested();
    d.PostMessage(WM_EXIT_UTILITY, 0, 0);
  });
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].recipient, window);
  EXPECT_TRUE(registered[0].interfaceClass == kNdisLanClassGuid);
  EXPECT_EQ(registered[0].handle, kept);

  EXPECT_EQ(deliveredArrival, 1);
  EXPECT_EQ(afterArrival.lastDeviceEvent, DBT_DEVICEARRIVAL);
  EXPECT_EQ(afterArrival.lastDeviceName, name);
  EXPECT_EQ(deliveredOther, 0);  // another class is not this window's
  EXPECT_EQ(afterOther.lastDeviceEvent, DBT_DEVICEARRIVAL);
  EXPECT_EQ(afterRemoval.lastDeviceEvent, DBT_DEVICEREMOVECOMPLETE);
  EXPECT_EQ(afterRemoval.lastDeviceName, name);
  EXPECT_EQ(afterPower.lastPowerEvent, 4u);
  EXPECT_TRUE(win32::DeviceNotificationRegistrations().empty());
}

}  // namespace
