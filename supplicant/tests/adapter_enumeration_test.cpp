// Adapter enumeration over a device tree and Net class keys of the test's own.
#include "supplicant/shell/adapter_enumeration.h"

#include "platform/win32/cfgmgr.h"
#include "platform/win32/device_tree.h"
#include "platform/win32/tests/registry_fixture.h"

#include <set>

namespace {

struct Fixture {
  const char* name;
  const char* hardwareId;
  const char* lowerRange;  // null: no Ndi\Interfaces key
  bool present;
  DWORD status;
  bool withExport;
};

class AdapterEnumerationTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    ASSERT_TRUE(win32::RegisterDeviceClass(win32::kNetClassGuid, "Net"));
    static int tags = 0;
    tag_ = ++tags;
  }
  int tag_ = 0;
  void TearDown() override {
    set_hardware_id_override("");
    RegistryFixture::TearDown();
  }

  void Add(const Fixture& f, int index) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", index);
    std::string driver = std::string(win32::kNetClassGuid) + "\\" + number;
    win32::DeviceInstance d;
    // Instance ids of their own per test: the devnode numbers of a process outlive its registry.
    d.instanceId = std::string("PCI\\") + f.hardwareId + "\\" + std::to_string(tag_) + "&" + std::to_string(index);
    d.hardwareIds = {std::string("PCI\\") + f.hardwareId};
    d.classGuid = win32::kNetClassGuid;
    d.className = "Net";
    d.driver = driver;
    d.present = f.present;
    d.statusFlags = f.status;
    ASSERT_TRUE(win32::WriteDeviceInstance(d));
    std::string key = std::string(win32::kClassRootKey) + "\\" + driver;
    HKEY k = Create(HKEY_LOCAL_MACHINE, key.c_str());
    SetText(k, "DriverDesc", f.name);
    SetText(k, "DriverVersion", "1.0.0.1");
    std::string guid = "{00000000-0000-0000-0000-0000000000" + std::string(number + 2) + "}";
    SetText(k, "NetCfgInstanceId", guid.c_str());
    HKEY linkage = Create(k, "Linkage");
    if (f.withExport) {
      std::string exportPath = "\\Device\\" + guid;
      exportPath.push_back('\0');
      RegSetValueExA(linkage, "Export", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(exportPath.c_str()),
                     static_cast<DWORD>(exportPath.size() + 1));
    }
    RegCloseKey(linkage);
    if (f.lowerRange) {
      HKEY interfaces = Create(k, "Ndi\\Interfaces");
      SetText(interfaces, "LowerRange", f.lowerRange);
      RegCloseKey(interfaces);
    }
    RegCloseKey(k);
  }

  static void SetText(HKEY key, const char* name, const char* text) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text) + 1));
  }

  std::set<std::string> Listed() {
    auto list = std::make_unique<AdapterRecordList>();
    std::set<std::string> names;
    size_t n = enumerate_adapters(list.get());
    for (size_t i = 0; i < n; ++i) names.insert(list->records[i].description);
    return names;
  }
};

constexpr DWORD kStarted = DN_STARTED | DN_DRIVER_LOADED;

TEST_F(AdapterEnumerationTest, BrandAdaptersWithAnEthernetLowerRangeAreFound) {
  const Fixture fixtures[] = {
      {"brand", "VEN_7B5D&DEV_6A11&SUBSYS_6A117B5D", "ethernet", true, kStarted, true},
      {"brand Ethernet", "ven_7b5d&dev_6a11", "Ethernet", true, kStarted, true},        // case ignored
      {"chip default", "VEN_7A5C&DEV_6A01", "ethernet", true, kStarted, true},          // not the brand
      {"no interfaces key", "VEN_7B5D&DEV_6A11", nullptr, true, kStarted, true},
      {"wlan lower range", "VEN_7B5D&DEV_6A11", "wlan", true, kStarted, true},
      {"disabled", "VEN_7B5D&DEV_6A11", "ethernet", true, DN_HAS_PROBLEM, true},        // counted, not listed
      {"no export path", "VEN_7B5D&DEV_6A11", "ethernet", true, kStarted, false},       // counted, never stale
      {"phantom", "VEN_7B5D&DEV_6A11", "ethernet", false, 0, true},                     // not in the machine
  };
  for (int i = 0; i < static_cast<int>(std::size(fixtures)); ++i) Add(fixtures[i], i + 1);
  size_t problems = 0;
  EXPECT_EQ(count_adapters(&problems), 4u);
  EXPECT_EQ(problems, 1u);
  EXPECT_EQ(Listed(), (std::set<std::string>{"brand", "brand Ethernet"}));
  auto list = std::make_unique<AdapterRecordList>();
  ASSERT_EQ(enumerate_adapters(list.get()), 2u);
  EXPECT_EQ(std::string(list->records[0].exportPath).find("\\Device\\{"), 0u);
  EXPECT_EQ(std::string(list->records[0].driverKey).find(win32::kNetClassGuid), 0u);
}

TEST_F(AdapterEnumerationTest, DeviceIdOverrideReplacesTheBrandPattern) {
  Add({"brand", "VEN_7B5D&DEV_6A11", "ethernet", true, kStarted, true}, 1);
  Add({"other", "VEN_1234&DEV_5678", "ethernet", true, kStarted, true}, 2);
  set_hardware_id_override("V");  // one character: ignored
  EXPECT_EQ(Listed(), std::set<std::string>{"brand"});
  set_hardware_id_override("dev_5678");
  EXPECT_EQ(Listed(), std::set<std::string>{"other"});
}

TEST_F(AdapterEnumerationTest, TheHundredFirstAdapterIsCountedButNotListed) {
  std::vector<std::string> names;
  for (int i = 1; i <= 101; ++i) names.push_back("brand " + std::to_string(i));
  for (int i = 1; i <= 101; ++i) Add({names[i - 1].c_str(), "VEN_7B5D&DEV_6A11", "ethernet", true, kStarted, true}, i);
  size_t problems = 0;
  EXPECT_EQ(count_adapters(&problems), 101u);
  auto list = std::make_unique<AdapterRecordList>();
  EXPECT_EQ(enumerate_adapters(list.get()), 100u);
}

}  // namespace
