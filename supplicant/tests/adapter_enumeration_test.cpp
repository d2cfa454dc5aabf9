// Adapter enumeration over a device tree and Net class keys of the test's own.
#include "supplicant/shell/adapter_enumeration.h"

#include "supplicant/tests/adapter_tree.h"
#include "platform/win32/tests/registry_fixture.h"

#include <set>

namespace {

using tamsoguard_test::AddAdapter;
using Fixture = tamsoguard_test::AdapterFixture;

class AdapterEnumerationTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    ASSERT_TRUE(win32::RegisterDeviceClass(win32::kNetClassGuid, "Net"));
    // The counter is shared by the tests of this process, so each test gets a tag of its own and
    // instance ids never repeat: adapter 1 ends in "1&1" in the first test and in "2&1" in the
    // second.
    static int tags = 0;
    tag_ = ++tags;
  }
  int tag_ = 0;
  // The override is kept outside the fixture, so it is reset here lest one test's pattern decide
  // what the next one finds.
  void TearDown() override {
    set_hardware_id_override("");
    RegistryFixture::TearDown();
  }

  void Add(const Fixture& f, int index) { AddAdapter(f, tag_, index); }

  // The descriptions enumerate_adapters lists, as a set, so that a comparison doesn't depend on
  // their order. Equal descriptions would fall together, so a test of how many are listed must use
  // the returned number instead.
  std::set<std::string> Listed() {
    auto list = std::make_unique<AdapterRecordList>();
    std::set<std::string> names;
    size_t n = enumerate_adapters(list.get());
    for (size_t i = 0; i < n; ++i) names.insert(list->records[i].description);
    return names;
  }
};

constexpr DWORD kStarted = tamsoguard_test::kStartedDevice;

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
  // The index becomes the driver key's number, here 0001 to 0008.
  for (int i = 0; i < static_cast<int>(std::size(fixtures)); ++i) Add(fixtures[i], i + 1);
  size_t problems = 0;
  // Counted are "brand", "brand Ethernet", "disabled" and "no export path". The others drop out by
  // hardware ID, by lower range or by not being present. The one problem is the row with
  // DN_HAS_PROBLEM.
  EXPECT_EQ(count_adapters(&problems), 4u);
  EXPECT_EQ(problems, 1u);
  EXPECT_EQ(Listed(), (std::set<std::string>{"brand", "brand Ethernet"}));
  auto list = std::make_unique<AdapterRecordList>();
  ASSERT_EQ(enumerate_adapters(list.get()), 2u);
  // A find result of 0 means the text starts with the prefix; the GUID that follows differs for
  // each adapter.
  EXPECT_EQ(std::string(list->records[0].exportPath).find("\\Device\\{"), 0u);
  EXPECT_EQ(std::string(list->records[0].driverKey).find(win32::kNetClassGuid), 0u);
}

TEST_F(AdapterEnumerationTest, DeviceIdOverrideReplacesTheBrandPattern) {
  Add({"brand", "VEN_7B5D&DEV_6A11", "ethernet", true, kStarted, true}, 1);
  Add({"other", "VEN_1234&DEV_5678", "ethernet", true, kStarted, true}, 2);
  set_hardware_id_override("V");  // one character: ignored
  EXPECT_EQ(Listed(), std::set<std::string>{"brand"});
  // The lower-case pattern still matches "DEV_5678", and "brand" disappears from the list: the
  // override takes the brand pattern's place and is not added to it.
  set_hardware_id_override("dev_5678");
  EXPECT_EQ(Listed(), std::set<std::string>{"other"});
}

TEST_F(AdapterEnumerationTest, TheHundredFirstAdapterIsCountedButNotListed) {
  std::vector<std::string> names;
  for (int i = 1; i <= 101; ++i) names.push_back("brand " + std::to_string(i));
  // The fixture holds only a pointer to the name, so the texts are kept in the vector while Add
  // reads them.
  for (int i = 1; i <= 101; ++i) Add({names[i - 1].c_str(), "VEN_7B5D&DEV_6A11", "ethernet", true, kStarted, true}, i);
  size_t problems = 0;
  EXPECT_EQ(count_adapters(&problems), 101u);
  auto list = std::make_unique<AdapterRecordList>();
  // The count goes past the record list's capacity, but the enumeration returns only the number of
  // records it filled.
  EXPECT_EQ(enumerate_adapters(list.get()), 100u);
}

}  // namespace
