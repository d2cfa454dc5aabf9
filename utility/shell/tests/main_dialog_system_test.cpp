// What the main dialog takes from the system at initialisation: the system
// version chooses the adapter search (4: the 9x search, which opens the
// card's driver instance, 5: the NT search, which opens its interface
// GUID, any other: none), and the window is registered for the arrivals
// and removals of network interfaces until the program ends; device and
// power broadcasts reach its window procedure.
#include <optional>

#include "platform/afx/messages/device_change.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/system/system_version.h"
#include "platform/win32/tests/network_card_fixture.h"
#include "utility/shell/tests/shell_fixture.h"
#include "utility/shell/app/utility_globals.h"

namespace {

// Each test runs the whole program through RunStart and reads the dialog from inside its callback,
// while the window still exists.
class MainDialogSystemTest : public ShellTest {
 protected:
  void SetMachineVersion(const std::optional<std::string>& version) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, win32::kCurrentVersionKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             &key, nullptr),
              ERROR_SUCCESS);
    // The cases share one registry. Without this delete, the case with no version would find the
    // "5.1" written by the case before it and pass without trying the default.
    RegDeleteValue(key, win32::kCurrentVersionValue);
    if (version)
      RegSetValueEx(key, win32::kCurrentVersionValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(version->c_str()),
                    static_cast<DWORD>(version->size() + 1));
    RegCloseKey(key);
  }
  // Taken again on each call, so the script's counters can be reset before a run and read after
  // it.
  HMODULE Scripted() {
    win32::SetProgramFolder("");
    return LoadLibraryA("ScriptedClientLibrary.dll");
  }
  std::string LastOpenName() {
    char name[300] = {};
    win32::ProcAddress<void (*)(char*, size_t)>(Scripted(), "ScriptedLastOpenName")(name, sizeof name);
    return name;
  }
  // The first and last strings give the two names the searches open: the GUID for the NT search,
  // and the "0003" that ends the driver key for the 9x search.
  const TestNetworkCard card_{"{5A4B3C2D-1E0F-4A5B-8C7D-6E5F4A3B2C1D}",
                              "PCI\\VEN_7B5D&DEV_6A11&SUBSYS_6A117B5D&REV_20\\1&18", "Wireless LAN Adapter",
                              "{4D36E972-E325-11CE-BFC1-08002BE10318}\\0003"};
  ProgramFolder folder{{true, true, false, ProgramFolder::AdapterLibrary::kScripted}};
};

TEST_F(MainDialogSystemTest, SystemVersionChoosesTheAdapterSearch) {
  const struct {
    const char* why;
    std::optional<std::string> version;
    DWORD major, minor;
    bool family9x;
    const char* opened;  // what OpenAPI was given; null: no search
  } cases[] = {
      {"Windows 98: the 9x search", "4.10", 4, 10, true, "0003"},
      {"Windows XP: the NT search", "5.1", 5, 1, false, "{5A4B3C2D-1E0F-4A5B-8C7D-6E5F4A3B2C1D}"},
      {"no version written: 5.1", std::nullopt, 5, 1, false, "{5A4B3C2D-1E0F-4A5B-8C7D-6E5F4A3B2C1D}"},
      {"a later system: no search", "6.0", 6, 0, false, nullptr},
  };
  win32::RegisterDeviceClass(win32::kNetClassGuid, "Net");
  InstallTestNetworkCard(card_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    SetMachineVersion(c.version);
    // Open calls are counted per case: the first three cases each expect exactly 1, which a count
    // carried over from the case before would break.
    win32::ProcAddress<void (*)()>(Scripted(), "ScriptedReset")();
    g_hAdapterLibrary = nullptr;
    OSVERSIONINFOA version{};
    // Both flags start as the opposite of what the case expects, so a run that never reaches the
    // callback fails. For "4.10" family9x starts false and opened starts false, and both must
    // become true.
    bool family9x = !c.family9x;
    bool opened = c.opened == nullptr;
    RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
      version = d.SystemVersion();
      family9x = d.Family9x();
      opened = d.AdapterOpened();
      // Posted, not sent, so the callback finishes reading before the exit is handled.
      d.PostMessage(WM_EXIT_UTILITY, 0, 0);
    });
    EXPECT_EQ(version.dwOSVersionInfoSize, sizeof(OSVERSIONINFOA));
    EXPECT_EQ(version.dwMajorVersion, c.major);
    EXPECT_EQ(version.dwMinorVersion, c.minor);
    EXPECT_EQ(family9x, c.family9x);
    EXPECT_EQ(opened, c.opened != nullptr);
    EXPECT_EQ(win32::ProcAddress<int (*)()>(Scripted(), "ScriptedOpenCalls")(), c.opened != nullptr ? 1 : 0);
    // A null name means no search ran, and it must not reach a comparison with a std::string.
    if (c.opened != nullptr) {
      EXPECT_EQ(LastOpenName(), c.opened);
    }
  }
}

TEST_F(MainDialogSystemTest, NetworkInterfaceEventsReachTheWindowUntilTheProgramEnds) {
  constexpr GUID kVolumeClass = {0x53F5630D, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
  // The path names another card than card_ (VEN_1799, not VEN_7B5D), so the adapter opening after
  // the arrival does not depend on the two matching.
  const std::string name = "\\\\?\\PCI#VEN_1799&DEV_0001#4&1F2E3D&0&60F0#{ad498944-762f-11d0-8dcb-00c04fc3358c}";
  std::vector<win32::DeviceNotificationRegistration> registered;
  HWND window = nullptr;
  HDEVNOTIFY kept = nullptr;
  int deliveredArrival = 0, deliveredOther = 0;
  bool openedAtStart = true, openedAfterArrival = false, openedAfterOther = false, openedAfterRemoval = true;
  bool suspendedAfterSuspend = false, suspendedAfterResume = true;
  RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
    // Copied during the run, because the list must be empty once the program has ended.
    registered = win32::DeviceNotificationRegistrations();
    window = d.m_hWnd;
    kept = d.DeviceNotification();
    openedAtStart = d.AdapterOpened();
    // The card arrives: the broadcast's search opens it.
    InstallTestNetworkCard(card_);
    deliveredArrival = afx::DeliverDeviceInterfaceEvent(DBT_DEVICEARRIVAL, kNdisLanClassGuid, name);
    openedAfterArrival = d.AdapterOpened();
    auto removed = win32::ProcAddress<void (*)(int)>(d.PresenceModule(), "ScriptedSetDeviceRemoved");
    // Set before the volume event on purpose. The library already reports the card gone, so an
    // adapter still open after that event shows that the dialog did not look; the network event
    // that follows, with the same answer, closes it.
    removed(1);
    deliveredOther = afx::DeliverDeviceInterfaceEvent(DBT_DEVICEREMOVECOMPLETE, kVolumeClass, "volume");
    openedAfterOther = d.AdapterOpened();
    afx::DeliverDeviceInterfaceEvent(DBT_DEVICEREMOVECOMPLETE, kNdisLanClassGuid, name);
    openedAfterRemoval = d.AdapterOpened();
    // Taken back so that the power messages are not handled with the card reported as removed.
    removed(0);
    // Sent, so the window procedure has finished with it before the flag is read on the next line.
    d.SendMessage(WM_POWERBROADCAST, 4, 0);
    suspendedAfterSuspend = g_bSuspended;
    d.SendMessage(WM_POWERBROADCAST, 7, 0);  // no profile of a last network: the suspend ends at once
    suspendedAfterResume = g_bSuspended;
    d.PostMessage(WM_EXIT_UTILITY, 0, 0);
  });
  // Ends the test here if the count is wrong, since the checks below index the first entry.
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].recipient, window);
  EXPECT_TRUE(registered[0].interfaceClass == kNdisLanClassGuid);
  EXPECT_EQ(registered[0].handle, kept);

  EXPECT_FALSE(openedAtStart);
  EXPECT_EQ(deliveredArrival, 1);
  EXPECT_TRUE(openedAfterArrival);
  EXPECT_EQ(deliveredOther, 0);  // another class is not this window's
  EXPECT_TRUE(openedAfterOther);
  EXPECT_FALSE(openedAfterRemoval);
  EXPECT_TRUE(suspendedAfterSuspend);
  EXPECT_FALSE(suspendedAfterResume);
  EXPECT_TRUE(win32::DeviceNotificationRegistrations().empty());
}

}  // namespace
