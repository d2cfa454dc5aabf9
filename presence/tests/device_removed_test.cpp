// Tamsostat loaded by its file name as the utility loads it: DeviceRemoved
// on the NT family finds the adapter by name without regard to case, on the
// 9x family by the stored description alone; every failure answers
// "removed". The other exports are there under their names.
#include <optional>
#include <string>

#include "platform/win32/processes/library_loader.h"
#include "platform/win32/system/system_version.h"
#include "platform/win32/tests/network_card_fixture.h"
#include "platform/win32/tests/registry_fixture.h"

namespace {

// Drives DeviceRemoved through the loaded module, with the registry and a test network card as the
// surroundings it looks at. The fixture loads the library and looks up the export before a test
// body runs; the test then picks the Windows family by writing a version and compares the answer
// for each row of a table. Rows share the registry and the card, so the loops first clear what the
// row before left.
typedef int (*DeviceRemovedFn)(const char*);

// Repeats the path that device_removed.cpp opens; the two must change together, or the 9x rows
// that expect 0 fail.
constexpr char kOptionsKey[] = "SOFTWARE\\Orvane\\OrvaneWireless\\";
const char kCard[] = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";

class DeviceRemovedTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    module_ = LoadLibraryA("Tamsostat.dll");
    ASSERT_NE(module_, nullptr);
    deviceRemoved_ = win32::ProcAddress<DeviceRemovedFn>(module_, "DeviceRemoved");
    ASSERT_NE(deviceRemoved_, nullptr);
  }
  void TearDown() override {
    FreeLibrary(module_);
    RegistryFixture::TearDown();
  }
  // The version text decides which branch of DeviceRemoved runs: "5.1" leads to the comparison by
  // name, "4.10" to the one by stored description.
  void SetVersion(const char* version) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, win32::kCurrentVersionKey);
    SetTestText(key, win32::kCurrentVersionValue, version);
    RegCloseKey(key);
  }
  // With no description the key is still created, so DeviceRemoved opens it, fails to read the
  // value and goes on with an empty text instead of returning early.
  void StoreDescription(const std::optional<std::string>& description) {
    HKEY key = Create(HKEY_CURRENT_USER, kOptionsKey);
    if (description) SetTestText(key, "DeviceDesc", *description);
    RegCloseKey(key);
  }
  HMODULE module_ = nullptr;
  DeviceRemovedFn deviceRemoved_ = nullptr;
};

// A card that is not started stays installed, yet the test expects it to be missing from the
// adapter list.
TestNetworkCard Card(const char* description = "Wireless LAN Adapter", bool started = true) {
  TestNetworkCard card{kCard, "PCI\\VEN_7B5D&DEV_6A11&SUBSYS_6A117B5D&REV_20\\1&18", description};
  card.started = started;
  return card;
}

TEST_F(DeviceRemovedTest, NtFamilyAsksTheAdapterListForTheName) {
  const struct {
    const char* why;
    bool installed, started;
    const char* name;
    int answer;
  } cases[] = {
      {"the adapter's name", true, true, kCard, 0},
      {"the name in other letters' case", true, true, "{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}", 0},
      {"an empty name", true, true, "", 1},
      {"another adapter's name", true, true, "{00000000-4B5A-6978-8796-A5B4C3D2E1F0}", 1},
      {"the adapter's driver stopped", true, false, kCard, 1},
      {"no adapter list", false, true, kCard, 1},
  };
  SetVersion("5.1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Without this the card of the row before would still be there, and the "no adapter list" row
    // would find it.
    win32::RemoveNetworkCard(kCard);
    if (c.installed) InstallTestNetworkCard(Card("Wireless LAN Adapter", c.started));
    EXPECT_EQ(deviceRemoved_(c.name), c.answer);
  }
  // A name longer than the 259 characters the caller's buffer holds is cut
  // there and does not match.
  InstallTestNetworkCard(Card());
  // The name has 38 + 300 = 338 characters; the copy keeps 259, the 38 of the card's name and 221
  // of the x's, so the comparison fails.
  EXPECT_EQ(deviceRemoved_((std::string(kCard) + std::string(300, 'x')).c_str()), 1);
}

TEST_F(DeviceRemovedTest, NineXFamilyComparesTheStoredDescription) {
  const struct {
    const char* why;
    bool optionsKey;
    std::optional<std::string> stored;
    const char* adapterDescription;  // null: no adapter
    int answer;
  } cases[] = {
      {"the stored description", true, "Wireless LAN Adapter", "Wireless LAN Adapter", 0},
      {"in other letters' case", true, "WIRELESS lan adapter", "Wireless LAN Adapter", 0},
      {"another description", true, "Wired Adapter", "Wireless LAN Adapter", 1},
      {"no options key", false, std::nullopt, "Wireless LAN Adapter", 1},
      {"no stored description", true, std::nullopt, "Wireless LAN Adapter", 1},
      {"no stored description, an adapter without one", true, std::nullopt, "", 0},
      {"no adapter list", true, "Wireless LAN Adapter", nullptr, 1},
  };
  SetVersion("4.10");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Removes the parent key too, so that the "no options key" row really starts without one after
    // rows that stored it.
    win32::DeleteKeyTree(HKEY_CURRENT_USER, "SOFTWARE\\Orvane");
    win32::RemoveNetworkCard(kCard);
    if (c.optionsKey) StoreDescription(c.stored);
    // An empty description still installs a card: it equals the empty text left by a missing
    // value, hence the answer 0 in that row.
    if (c.adapterDescription != nullptr) InstallTestNetworkCard(Card(c.adapterDescription));
    // The name does not count on this family.
    for (const char* name : {kCard, "", "0000"}) EXPECT_EQ(deviceRemoved_(name), c.answer) << name;
  }
}

TEST_F(DeviceRemovedTest, TheFurtherExportsAreThereByName) {
  auto fn = win32::ProcAddress<int (*)()>(module_, "fnTamsostat");
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 42);
  // For a variable the export's address is that of the variable itself, so it is cast to a data
  // pointer and read through.
  auto* variable = reinterpret_cast<int*>(GetProcAddress(module_, "nTamsostat"));
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(*variable, 0);
  // The class's constructor and assignment under their C++ names.
  EXPECT_NE(GetProcAddress(module_, "_ZN10CTamsostatC1Ev"), nullptr);
  EXPECT_NE(GetProcAddress(module_, "_ZN10CTamsostataSERKS_"), nullptr);
}

}  // namespace
