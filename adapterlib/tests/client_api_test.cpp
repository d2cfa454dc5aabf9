// The client API's open and close and its small calls against a test
// double of the SDK: which names open the card, what a closed library
// answers, the installer's first-run value, the presence checks of the
// initialisation, the radio pair, the revision record and the saved NIC
// identifier.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "adapterlib/adapter/adapter_exports.h"
#include "adapterlib/client/client_api_calls.h"
#include "adapterlib/client/client_api_state.h"
#include "adapterlib/settings/driver_parameter.h"
#include "adapterlib/driver/driver_session.h"
#include "adapterlib/client/profile_store.h"
#include "adapterlib/tests/adapter_cards_fixture.h"
#include "adapterlib/tests/fake_vxd.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace tamsolib {
namespace {

constexpr const char* kCardId = "{7A5C0003-0000-4000-8000-00000000C0DE}";
const std::vector<uint8_t> kPortMac = {0x02, 0, 0, 0, 0, 1};

class ClientApiTest : public AdapterCardsFixture {
 protected:
  void SetUp() override {
    AdapterCardsFixture::SetUp();
    ResetProfileTable();
  }
  void TearDown() override {
    if (g_ClientApi.opened) CloseAPI(&handle_);
    CloseDriverSession(1);
    EXPECT_EQ(fake_sdk::AttachedCount(), 0);
    AdapterCardsFixture::TearDown();
  }
  void AddTheCard(const std::string& driverVersion = "1.2.3.4") {
    Card card{"0007", kCardId};
    card.driverVersion = driverVersion;
    AddCard(card, 3);
    AddPort(kCardId);
    fake_sdk::script.answers[OID_802_3_CURRENT_ADDRESS] = {kPortMac};
  }
  int Sets(uint32_t oid) const {
    int n = 0;
    for (const acNdisRequest& r : fake_sdk::record.requests) n += r.type == 1 && r.oid == oid;
    return n;
  }
  const std::vector<uint8_t>* LastSet(uint32_t oid) const {
    const std::vector<uint8_t>* last = nullptr;
    size_t set = 0;
    for (const acNdisRequest& r : fake_sdk::record.requests)
      if (r.type == 1) {
        if (r.oid == oid) last = &fake_sdk::record.setBuffers[set];
        ++set;
      }
    return last;
  }
  std::string OptionText(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char text[300] = {};
    DWORD size = sizeof text - 1;
    const LONG result = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? std::string(text, size) : "<none>";
  }
  TamsoApiHandle handle_ = 0;
};

TEST_F(ClientApiTest, OnlyTheCardsOwnIdentifierOpensIt) {
  AddTheCard();
  std::string lower = kCardId;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    std::string name;
    int result;
  } cases[] = {{lower, kOpenApiFailed}, {std::string(kCardId) + "x", kOpenApiFailed}, {"", kOpenApiFailed},
               {kCardId, kOpenApiOpened}};
  for (const Case& c : cases) {
    EXPECT_EQ(OpenAPI(c.name.c_str()), c.result) << c.name;
    EXPECT_EQ(g_ClientApi.opened.load(), c.result == kOpenApiOpened) << c.name;
    EXPECT_EQ(g_DriverSession.open, c.result == kOpenApiOpened) << c.name;
  }
  ASSERT_NE(g_ClientApi.security, nullptr);
  // The security record starts cleared.
  const SecurityState zero{};
  EXPECT_EQ(std::memcmp(g_ClientApi.security, &zero, sizeof zero), 0);
  EXPECT_EQ(CloseAPI(&handle_), kCloseApiDone);
  EXPECT_FALSE(g_DriverSession.open);
  EXPECT_EQ(g_ClientApi.security, nullptr);
}

// CloseAPI ends promptly in either state, so that a program exiting with
// it ends too: without a successful OpenAPI (no card, or its open failed)
// nothing was started for it to wait on; after one its wait ends at once.
// The clock is virtual here: any wait on it shows as time gone by.
TEST_F(ClientApiTest, CloseApiEndsPromptlyWhetherOrNotTheLibraryWasOpened) {
  ASSERT_EQ(kernel::Clock::Get().Mode(), kernel::ClockMode::Virtual);
  constexpr uint64_t kSecondNs = 1'000'000'000ull;
  // Opened, the close takes its own pauses: 100 ms before its wait and the
  // adapter's one-second close; never the wait's three-second bound.
  const struct {
    const char* why;
    bool card;
    int opened;
    uint64_t below;  // ns
  } cases[] = {{"no card: the open fails", false, kOpenApiFailed, kSecondNs},
               {"the card opened", true, kOpenApiOpened, 2 * kSecondNs}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.card) AddTheCard();
    ASSERT_EQ(OpenAPI(kCardId), c.opened);
    const uint64_t before = kernel::Clock::Get().Now();
    EXPECT_EQ(CloseAPI(&handle_), kCloseApiDone);
    EXPECT_LT(kernel::Clock::Get().Now() - before, c.below);
    EXPECT_FALSE(g_ClientApi.opened.load());
    EXPECT_FALSE(g_DriverSession.open);
  }
}

// The 9x family names the card by its driver instance (the utility's
// CurCard there), the NT family only by its interface identifier. On the
// 9x family the driver session reaches the card through the packet VxD
// (a test double here); without the VxD there is no way to the driver, and
// the open fails after the named card was selected.
TEST_F(ClientApiTest, OnTheNineXFamilyTheDriverInstanceSelectsTheCardToo) {
  AddTheCard();
  const std::string otherId = "{7A5C0003-0000-4000-8000-0000000000AA}";
  AddCard(Card{"0012", otherId}, 4);
  AddPort(otherId);
  const struct {
    const char* version;
    std::string name;
    bool vxd;      // the packet VxD is there
    int selected;  // the listed adapter selected; -1 none
    int result;
  } cases[] = {
      {"4.10", "0007", true, 0, kOpenApiOpened},   {"4.10", "0012", true, 1, kOpenApiOpened},
      {"4.10", kCardId, true, 0, kOpenApiOpened},  {"4.10", "0007", false, 0, kOpenApiFailed},
      {"4.10", "0008", true, -1, kOpenApiFailed},  {"4.10", "007", true, -1, kOpenApiFailed},
      {"4.10", "", true, -1, kOpenApiFailed},      {"5.1", "0007", true, -1, kOpenApiFailed},
      {"4.0", "0012", true, -1, kOpenApiFailed},   {"5.1", otherId, false, 1, kOpenApiOpened},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.name + (c.vxd ? " with the VxD" : ""));
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    SetText(key, "CurrentVersion", c.version);
    RegCloseKey(key);
    if (c.vxd) {
      fake_vxd::Install();
      fake_vxd::script.instances = {"0007", "0012"};
      fake_vxd::script.answers[0x01010102] = {0x02, 0x54, 0x4D, 0x53, 0x00, 0x07};
    }
    g_DefaultAdapterIndex = -1;
    SelectedAdapter = {};
    EXPECT_EQ(OpenAPI(c.name.c_str()), c.result);
    EXPECT_EQ(g_ClientApi.opened.load(), c.result == kOpenApiOpened);
    EXPECT_EQ(g_DefaultAdapterIndex, c.selected);
    EXPECT_STREQ(SelectedAdapter.interfaceId, c.selected == 0 ? kCardId : c.selected == 1 ? otherId.c_str() : "");
    if (c.vxd && c.result == kOpenApiOpened) {
      // The bind named the selected card's driver instance.
      ASSERT_FALSE(fake_vxd::record.requests.empty());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(fake_vxd::record.requests[0].data.data())),
                c.selected == 0 ? "0007" : "0012");
    }
    if (g_ClientApi.opened) CloseAPI(&handle_);
    fake_vxd::Remove();
  }
}

TEST_F(ClientApiTest, EveryCallThatNeedsTheLibraryOpenAnswersMinusOneAndSendsNothingWhileClosed) {
  AddTheCard();
  uint8_t byte = 7;
  RevisionInfo info{};
  WirelessProfile profile{}, other{};
  WirelessProfile* first = nullptr;
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"IsRadioActive", [&] { return IsRadioActive(0, &byte); }},
      {"SetRadioActive", [&] { return SetRadioActive(0, &byte); }},
      {"GetRevInfo", [&] { return GetRevInfo(0, &info); }},
      {"SetManagementApp", [&] { return SetManagementApp(0, &byte); }},
      {"Orv_Disassociate", [&] { return Orv_Disassociate(&handle_); }},
      {"Orv_GetNicGuid", [&] { return Orv_GetNicGuid(&handle_); }},
      {"GetProfiles", [&] { return GetProfiles(0, &first); }},
      {"AddProfile", [&] { return AddProfile(0, &profile); }},
      {"EditProfile", [&] { return EditProfile(0, &profile, &other); }},
      {"RemoveProfile", [&] { return RemoveProfile(0, &profile); }},
      {"RemoveProfileList", [&] { return RemoveProfileList(0, &profile); }},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& [name, call] : calls) {
      EXPECT_EQ(call(), kApiNotOpened) << name << " round " << round;
      EXPECT_EQ(byte, 7) << name;
    }
    EXPECT_EQ(first, nullptr);
    if (round == 0) {
      // Opened and closed again: the same.
      ASSERT_EQ(OpenAPI(kCardId), kOpenApiOpened);
      ASSERT_EQ(CloseAPI(&handle_), kCloseApiDone);
      fake_sdk::record.requests.clear();
      fake_sdk::record.setBuffers.clear();
    }
  }
  EXPECT_TRUE(fake_sdk::record.requests.empty());
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, ProfileStoreKey().c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  // The tray-icon question needs no open library: closed, it is the tray's.
  byte = 0;
  EXPECT_EQ(IsTrayAppActive(0, &byte), 1);
  EXPECT_EQ(byte, 1);
}

TEST_F(ClientApiTest, TheInstallersFirstRunValueIsReadOnceWhenItFitsAndDeleted) {
  AddTheCard();
  struct Case {
    const char* text;  // null: no value
    DWORD size;
    const char* after;
  } cases[] = {
      {"1", 2, "<none>"},   {"0", 2, "<none>"}, {"", 1, "<none>"},
      {"10", 3, "10"},      // too long for the 2-byte read: left alone
      {nullptr, 0, "<none>"},
  };
  for (const Case& c : cases) {
    HKEY key = Create(HKEY_CURRENT_USER, kOptionsKey);
    RegDeleteValueA(key, "IsFirstTime");
    if (c.text) RegSetValueExA(key, "IsFirstTime", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.text), c.size);
    RegCloseKey(key);
    ASSERT_EQ(OpenAPI(kCardId), kOpenApiOpened);
    EXPECT_EQ(OptionText("IsFirstTime"), std::string(c.after) == "10" ? std::string("10\0", 3) : c.after)
        << (c.text ? c.text : "(none)");
    CloseAPI(&handle_);
  }
}

TEST_F(ClientApiTest, InitialisationChecksPresenceFiveTimesAndClosesTheSessionWhenTheCardStaysAway) {
  AddTheCard();
  const std::vector<uint8_t> zero(6, 0), otherCard = {0x02, 0, 0, 0, 0, 9};
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> answers;
    int result;
    int attaches;
  } cases[] = {
      {"zero twice, then its own address", {zero, zero, kPortMac}, 1, 1},
      {"another card's address, then its own on the last read", {otherCard, otherCard, kPortMac}, 1, 1},
      {"another card's address on three reads", {otherCard, otherCard, otherCard, kPortMac}, 1, 2},
      {"always zero", {zero}, 0, 6},
  };
  for (const Case& c : cases) {
    fake_sdk::record = {};
    fake_sdk::script.answers[OID_802_3_CURRENT_ADDRESS] = c.answers;
    EXPECT_EQ(OpenAPI(kCardId), c.result == 1 ? kOpenApiOpened : kOpenApiFailed) << c.what;
    EXPECT_EQ(fake_sdk::record.attaches, c.attaches) << c.what;
    EXPECT_EQ(g_DriverSession.open, c.result == 1) << c.what;
    EXPECT_EQ(fake_sdk::AttachedCount(), c.result) << c.what;
    if (g_ClientApi.opened) CloseAPI(&handle_);
  }
}

TEST_F(ClientApiTest, TheRadioPairAndTheRevisionRecord) {
  AddTheCard("5.1282.630.2006");
  ASSERT_EQ(OpenAPI(kCardId), kOpenApiOpened);
  for (uint8_t active : {0, 1, 200}) {
    uint8_t byte = active;
    EXPECT_EQ(SetRadioActive(0, &byte), 1);
    const std::vector<uint8_t>* sent = LastSet(OID_ZX_RADIO_OFF);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ((*sent)[0], active == 0 ? 1 : 0);
    char text[16] = {};
    uint32_t length = sizeof text;
    g_DriverParameters[kParamRFOff].Read(kReadValueOrFallback, text, &length);
    EXPECT_STREQ(text, active == 0 ? "1" : "0");
  }
  for (uint32_t word : {0u, 1u, 0x100u}) {
    fake_sdk::script.answers[OID_ZX_RADIO_OFF] = {{uint8_t(word), uint8_t(word >> 8), 0, 0}};
    uint8_t byte = 9;
    EXPECT_EQ(IsRadioActive(0, &byte), 1);
    EXPECT_EQ(byte, word == 0 ? 1 : 0) << word;
  }
  RevisionInfo info{};
  EXPECT_EQ(GetRevInfo(0, &info), 1);
  // The parts are added at their shifts, not masked.
  EXPECT_EQ(info.dwDriverVersion, (5u << 24) + (1282u << 16) + (630u << 8) + 2006u);
  EXPECT_EQ(info.dwVersion2, 0x01000000u);
  EXPECT_EQ(info.dwVersion3, 0x01000000u);
}

TEST_F(ClientApiTest, TheNicIdentifierIsWrittenTerminatedAndDisassociationStopsThePortFirst) {
  AddTheCard();
  ASSERT_EQ(OpenAPI(kCardId), kOpenApiOpened);
  EXPECT_EQ(Orv_GetNicGuid(&handle_), 0);
  EXPECT_EQ(OptionText("TamsolibCard"), std::string(kCardId) + '\0');
  EXPECT_STREQ(g_ClientApi.savedNicId, kCardId);

  fake_sdk::record.requests.clear();
  EXPECT_EQ(Orv_Disassociate(&handle_), 0);
  EXPECT_EQ(fake_sdk::record.stops, 1);
  EXPECT_EQ(fake_sdk::record.disassociates, 1);
  EXPECT_EQ(Sets(OID_802_11_DISASSOCIATE), 1);
}

// The module the utility loads carries every client API name it looks up,
// but Orv_FindMyAdapter, which this library does not provide.
TEST(TamsolibClientApiExportsTest, EveryNameTheUtilityLooksUpIsExported) {
  const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  void* module = dlopen((folder / "Tamsolib.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  using namespace client_api;
  for (const char* name : {kOpenAPI, kCloseAPI, kGetProfiles, kFreeProfiles, kFreeNetworkList, kFreeCurrentConnection,
                           kAddProfile, kEditProfile, kRemoveProfileList, kFindNetworks, kJoinNetwork, kLeaveNetwork,
                           kGetCurrentConnectionInfo, kIsRadioActive, kSetRadioActive, kGetRevInfo, kIsTrayAppActive,
                           kSetManagementApp, kOrvDisassociate, kOrvGetNicGuid, kOrvNicChangeStateToSleep,
                           kOrvNicChangeStateToWakeup})
    EXPECT_NE(dlsym(module, name), nullptr) << name;
  EXPECT_EQ(dlsym(module, kOrvFindMyAdapter), nullptr);
  // Before any OpenAPI the module's tray question is answered as closed.
  auto trayActive = reinterpret_cast<IsTrayAppActiveFn>(dlsym(module, kIsTrayAppActive));
  uint8_t active = 0;
  ASSERT_NE(trayActive, nullptr);
  EXPECT_EQ(trayActive(0, &active), 1);
  EXPECT_EQ(active, 1);
  dlclose(module);
}

}  // namespace
}  // namespace tamsolib
