// The library's paths to the driver against a test double of the SDK and a
// registry with the machine's device tree: which adapters the enumeration
// keeps and how it labels them, which SDK port the adapter chooses, the
// attach answers, SdkRequestOid's sends and results, and the session's
// retries, with nothing left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapterlib/adapter/adapter_enumeration.h"
#include "adapterlib/tests/adapter_cards_fixture.h"
#include "adapterlib/driver/driver_session.h"
#include "adapterlib/driver/oid_request.h"
#include "adapterlib/tests/fake_sdk.h"
#include "adapterlib/tests/fake_vxd.h"
#include "adapterlib/adapter/windows_version.h"
#include "platform/win32/setupapi/cfgmgr.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/services/service_manager.h"
#include "platform/win32/tests/registry_fixture.h"

namespace tamsolib {
namespace {

constexpr const char* kCardId = "{7A5C0003-0000-4000-8000-000000000001}";

class LibraryPathsTest : public AdapterCardsFixture {
 protected:
  void TearDown() override {
    CloseDriverSession(1);
    EXPECT_EQ(win32::OpenHandleCount(), 0u);
    EXPECT_EQ(win32::OpenServiceHandleCount(), 0u);
    EXPECT_EQ(fake_sdk::AttachedCount(), 0);
    AdapterCardsFixture::TearDown();
  }
  // One brand card that is an SDK port, selected, with its session open.
  void OpenCardSession() {
    AddCard({"0000", kCardId}, 3);
    AddPort(kCardId);
    CAdapterSelectDlg dialog;
    ASSERT_EQ(dialog.DoModal(), 1);
    OpenDriverSession(0);
    ASSERT_TRUE(g_DriverSession.open);
  }
};

TEST_F(LibraryPathsTest, EnumerationKeepsOnlyStartedBrandCardsBoundToAPort) {
  Card good{"0000", "{00000000-0000-0000-0000-00000000000A}"};
  Card noPort{"0001", "{00000000-0000-0000-0000-00000000000B}"};
  Card otherRange{"0002", "{00000000-0000-0000-0000-00000000000C}"};
  otherRange.lowerRange = "wan";
  Card otherCard{"0003", "{00000000-0000-0000-0000-00000000000D}"};
  otherCard.hardwareId = "PCI\\VEN_7A5C&DEV_6A01&SUBSYS_6A017A5C&REV_20";
  Card stopped{"0004", "{00000000-0000-0000-0000-00000000000E}"};
  stopped.started = false;
  Card second{"0005", "{00000000-0000-0000-0000-00000000000F}"};
  second.hardwareId = "PCI\\VEN_7B5D&DEV_6A12&SUBSYS_6A127B5D&REV_20";
  second.driverVersion = "";
  second.lowerRange = "Ethernet";
  unsigned slot = 1;
  for (const Card* c : {&good, &noPort, &otherRange, &otherCard, &stopped, &second}) {
    AddCard(*c, slot++);
    if (c != &noPort) AddPort(c->interfaceId);
  }
  AddPort(noPort.interfaceId + "x");
  CAdapterSelectDlg dialog;
  ASSERT_EQ(dialog.EnumerateAdapters(), 2);
  EXPECT_STREQ(dialog.Record(0).interfaceId, good.interfaceId.c_str());
  EXPECT_STREQ(dialog.Record(0).driverVersion, "1.2.3.4");
  EXPECT_STREQ(dialog.Record(0).exportPath, ("\\Device\\" + good.interfaceId).c_str());
  EXPECT_STREQ(dialog.Record(0).driverKey, (std::string(win32::kNetClassGuid) + "\\0000").c_str());
  EXPECT_STREQ(dialog.Record(0).description, "Brand Wireless Card");
  // An empty driver version records the driver date.
  EXPECT_STREQ(dialog.Record(1).interfaceId, second.interfaceId.c_str());
  EXPECT_STREQ(dialog.Record(1).driverVersion, "1-1-2006");
  // Two cards of one description: the second is labelled "#2".
  EXPECT_EQ(dialog.Labels(), (std::vector<std::string>{"Brand Wireless Card", "Brand Wireless Card #2"}));

  // Two cards and no default: no choice without the dialog; a default
  // index picks its card; one outside the list picks none.
  EXPECT_EQ(dialog.DoModal(), 2);
  EXPECT_STREQ(SelectedAdapter.interfaceId, "");
  g_DefaultAdapterIndex = 1;
  EXPECT_EQ(dialog.DoModal(), 1);
  EXPECT_STREQ(SelectedAdapter.interfaceId, second.interfaceId.c_str());
  g_DefaultAdapterIndex = 2;
  SelectedAdapter = {};
  EXPECT_EQ(dialog.DoModal(), 2);
  EXPECT_STREQ(SelectedAdapter.interfaceId, "");
}

TEST_F(LibraryPathsTest, ThirdRepeatOfADescriptionIsNumberThree) {
  for (int i = 0; i < 3; ++i) {
    const std::string id = "{00000000-0000-0000-0000-00000000000" + std::to_string(i) + "}";
    AddCard({"000" + std::to_string(i), id}, unsigned(i + 1));
    AddPort(id);
  }
  CAdapterSelectDlg dialog;
  ASSERT_EQ(dialog.EnumerateAdapters(), 3);
  EXPECT_EQ(dialog.Labels(), (std::vector<std::string>{"Brand Wireless Card", "Brand Wireless Card #2",
                                                       "Brand Wireless Card #3"}));
}

TEST_F(LibraryPathsTest, TheAdapterChoosesThePortOfItsOwnBrandCard) {
  // The card is the second port; another card's driver key carries a brand
  // id as well, last among the subkeys.
  AddCard({"0000", kCardId}, 3);
  Card other{"0001", "{00000000-0000-0000-0000-0000000000AA}"};
  AddCard(other, 4);
  AddPort(other.interfaceId + "-not-listed");
  AddPort(kCardId);
  std::snprintf(SelectedAdapter.interfaceId, sizeof SelectedAdapter.interfaceId, "%s", kCardId);
  CNdisAdaperNT adapter("\\Device\\TqmPkt_x");
  ASSERT_TRUE(adapter.InitSdkPort());
  EXPECT_EQ(adapter.PortCount(), 2);
  EXPECT_EQ(adapter.SelectedIndex(), 1);
  EXPECT_STREQ(g_SelectedPortName, kCardId);
  EXPECT_STREQ(g_ComponentId21, "pci\\ven_7b5d&dev_6a11");
  EXPECT_STREQ(g_ComponentId37, "pci\\ven_7b5d&dev_6a11&subsys_6a117b5d");
  acExit();

  // The same port name on a card without a brand id: no port.
  fake_sdk::Reset();
  HKEY key = Create(HKEY_LOCAL_MACHINE,
                    (std::string(win32::kClassRootKey) + "\\" + win32::kNetClassGuid + "\\0000").c_str());
  SetText(key, "ComponentId", "pci\\ven_7a5c&dev_6a01");
  RegCloseKey(key);
  AddPort(kCardId);
  CNdisAdaperNT plain("\\Device\\TqmPkt_x");
  EXPECT_FALSE(plain.InitSdkPort());
  EXPECT_EQ(g_SelectedPortName, nullptr);
  acExit();
}

TEST_F(LibraryPathsTest, SdkRequestOidSendsQueriesTwiceOnlyWhenTheyFail) {
  uint8_t buffer[8];
  std::memset(buffer, 0xEE, sizeof buffer);
  // No session: 0 and nothing sent.
  EXPECT_EQ(SdkRequestOid(0, 0x01010102, buffer, 6), 0u);
  OpenCardSession();
  struct Case {
    uint8_t set;
    std::vector<int> results;
    uint32_t length;
    size_t sends;
  } cases[] = {
      {0, {AC_OK}, 6, 1},
      {0, {AC_ERR_REQUEST_FAILED, AC_ERR_REQUEST_FAILED}, 6, 2},
      {0, {AC_ERR_REQUEST_FAILED, AC_OK}, 6, 2},
      {1, {AC_OK}, 4, 1},
      {1, {AC_ERR_REQUEST_FAILED}, 4, 1},
      {0, {AC_OK}, 0, 1},
  };
  for (const Case& c : cases) {
    fake_sdk::record.requests.clear();
    fake_sdk::script.ndisResults = c.results;
    EXPECT_EQ(SdkRequestOid(c.set, 0x00010106, buffer, c.length), c.length);
    ASSERT_EQ(fake_sdk::record.requests.size(), c.sends) << int(c.set) << " " << c.results.size();
    for (const acNdisRequest& r : fake_sdk::record.requests) {
      EXPECT_EQ(r.type, uint32_t(c.set));
      EXPECT_EQ(r.oid, 0x00010106u);
      EXPECT_EQ(r.buffer, buffer);
      EXPECT_EQ(r.length, c.length);
      EXPECT_EQ(r.bytesDone, c.length);
      EXPECT_EQ(r.bytesNeeded, c.length);
      EXPECT_EQ(r.reserved, 0u);
    }
  }
  fake_sdk::record.requests.clear();
  CloseDriverSession(0);
  EXPECT_EQ(SdkRequestOid(0, 0x01010102, buffer, 6), 0u);
  EXPECT_TRUE(fake_sdk::record.requests.empty());
  EXPECT_EQ(fake_sdk::record.stops, 1);
}

// On the 9x family the session binds the card's driver instance through
// the packet VxD and sends every request as one of the VxD's: a query of
// the OIDs 0x00010114 to 0x01010100 by 0x80000008, other queries by
// 0x80000000 and sets by 0x80000004, on the record {OID, length, data}
// of length + 12 bytes; a refused query goes once more, a set once.
TEST_F(LibraryPathsTest, OnTheNineXFamilyRequestsGoThroughTheVxd) {
  HKEY version = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  SetText(version, "CurrentVersion", "4.10");
  RegCloseKey(version);
  fake_vxd::Install();
  fake_vxd::script.instances = {"0000"};
  const std::vector<uint8_t> mac = {0x02, 0x54, 0x4D, 0x53, 0x00, 0x07};
  fake_vxd::script.answers[0x01010102] = mac;
  fake_vxd::script.answers[0x00010113] = {1, 2, 3, 4};
  fake_vxd::script.answers[0x00010114] = {5, 6, 7, 8};
  OpenCardSession();
  EXPECT_STREQ(g_DriverSession.macText, "02:54:4D:53:00:07");
  ASSERT_GE(fake_vxd::record.requests.size(), 2u);
  EXPECT_EQ(fake_vxd::record.requests[0].code, 0x8000001Cu);
  EXPECT_EQ(fake_vxd::record.requests[0].data, (std::vector<uint8_t>{'0', '0', '0', '0', 0}));
  // No SDK port on this family: none attached, no port entry.
  EXPECT_EQ(fake_sdk::AttachedCount(), 0);
  EXPECT_EQ(ForwardGetPortEntry(), nullptr);

  struct Case {
    uint8_t set;
    uint32_t oid;
    std::vector<size_t> refused;  // of this case's requests
    uint32_t code;
    size_t sends;
    std::vector<uint8_t> after;  // the caller's four bytes afterwards
  } cases[] = {
      {0, 0x00010113, {}, 0x80000000, 1, {1, 2, 3, 4}},
      {0, 0x00010114, {}, 0x80000008, 1, {5, 6, 7, 8}},
      {0, 0x01010100, {}, 0x80000008, 2, {0xEE, 0xEE, 0xEE, 0xEE}},  // no answer: refused twice
      {0, 0x00010114, {0}, 0x80000008, 2, {5, 6, 7, 8}},
      {0, 0x01010101, {}, 0x80000000, 2, {0xEE, 0xEE, 0xEE, 0xEE}},
      {1, 0x00010113, {}, 0x80000004, 1, {0xEE, 0xEE, 0xEE, 0xEE}},
      {1, 0x00010114, {}, 0x80000008, 1, {0xEE, 0xEE, 0xEE, 0xEE}},
      {1, 0x01010101, {0}, 0x80000004, 1, {0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.set) + " " + std::to_string(c.oid));
    size_t before = 0;
    for (const auto& r : fake_vxd::record.requests)
      if (r.code != 0x8000001Cu && r.code != 0x80000020u) ++before;
    fake_vxd::script.refuse.clear();
    for (size_t k : c.refused) fake_vxd::script.refuse.insert(before + k);
    const size_t first = fake_vxd::record.requests.size();
    std::vector<uint8_t> buffer(4, 0xEE);
    EXPECT_EQ(SdkRequestOid(c.set, c.oid, buffer.data(), 4), 4u);
    EXPECT_EQ(buffer, c.after);
    ASSERT_EQ(fake_vxd::record.requests.size() - first, c.sends);
    for (size_t i = first; i < fake_vxd::record.requests.size(); ++i) {
      const fake_vxd::Request& r = fake_vxd::record.requests[i];
      EXPECT_EQ(r.code, c.code);
      EXPECT_EQ(r.size, 4u + 12u);
      EXPECT_EQ(r.oid, c.oid);
      EXPECT_EQ(r.length, 4u);
      EXPECT_EQ(r.data, (std::vector<uint8_t>(4, 0xEE)));  // the caller's bytes, sent as they are
    }
  }
  CloseDriverSession(0);
  EXPECT_EQ(fake_vxd::record.requests.back().code, 0x80000020u);
  uint8_t buffer[4] = {};
  EXPECT_EQ(SdkRequestOid(0, 0x00010114, buffer, 4), 0u);
  EXPECT_EQ(fake_vxd::record.opens, fake_vxd::record.closes);

  // A driver instance the VxD does not bind: the session retries, each
  // time with the VxD opened anew, and stays closed.
  fake_vxd::record = {};
  fake_vxd::script.instances.clear();
  CAdapterSelectDlg dialog;
  ASSERT_EQ(dialog.DoModal(), 1);
  OpenDriverSession(0);
  EXPECT_FALSE(g_DriverSession.open);
  size_t binds = 0;
  for (const auto& r : fake_vxd::record.requests) binds += r.code == 0x8000001Cu;
  EXPECT_EQ(binds, 6u);  // the first and five retries
  EXPECT_EQ(fake_vxd::record.opens, fake_vxd::record.closes);
  // The count stays at five until an open succeeds; the process-wide
  // session starts the next test afresh.
  EXPECT_EQ(g_DriverSession.retryCount, 5u);
  g_DriverSession.retryCount = 0;
  fake_vxd::Remove();
}

TEST_F(LibraryPathsTest, AttachAnswersOfAPortWithCcx) {
  AddCard({"0000", kCardId}, 3);
  struct Case {
    int ccxResult;
    bool attached;
  } cases[] = {{AC_OK, true}, {AC_ERR_UNKNOWN_CONFIG, true}, {AC_ERR_NOT_SUPPORTED, true}, {AC_ERR_FAILED, false}};
  std::snprintf(SelectedAdapter.interfaceId, sizeof SelectedAdapter.interfaceId, "%s", kCardId);
  for (const Case& c : cases) {
    fake_sdk::Reset();
    fake_sdk::Port port;
    port.name = kCardId;
    port.ccxVersion = 1;
    port.ccxCaps = 1;
    fake_sdk::script.ports = {port};
    fake_sdk::script.ccxResult = c.ccxResult;
    CNdisAdaperNT adapter("\\Device\\TqmPkt_x");
    ASSERT_TRUE(adapter.InitSdkPort());
    SdkPort* attached = nullptr;
    EXPECT_EQ(AttachSdkPort(&attached, SdkPortEventCallback, SdkCredentialCallback), c.attached) << c.ccxResult;
    EXPECT_EQ(attached != nullptr, c.attached);
    EXPECT_EQ(fake_sdk::record.ccxCalls, std::vector<uint32_t>{7u});
    // A refused port is detached at once; nothing of it stays listed.
    EXPECT_EQ(fake_sdk::AttachedCount(), c.attached ? 1 : 0) << c.ccxResult;
    EXPECT_EQ(IsListedSdkPort(attached), c.attached);
    DetachSdkPort(&attached);
    EXPECT_EQ(fake_sdk::AttachedCount(), 0);
    acExit();
  }
}

TEST_F(LibraryPathsTest, ASessionWhosePortNeverAttachesRetriesFiveTimesAndLeavesNothing) {
  AddCard({"0000", kCardId}, 3);
  AddPort(kCardId);
  CAdapterSelectDlg dialog;
  ASSERT_EQ(dialog.DoModal(), 1);
  const int initsBefore = fake_sdk::record.inits, exitsBefore = fake_sdk::record.exits;
  fake_sdk::script.failAttaches = 100;
  OpenDriverSession(0);
  EXPECT_FALSE(g_DriverSession.open);
  EXPECT_EQ(g_DriverSession.retryCount, 5u);
  EXPECT_EQ(fake_sdk::record.attaches, 6);
  // Each attempt's SDK start is ended, the service of the last attempt goes.
  EXPECT_EQ(fake_sdk::record.inits - initsBefore, 6);
  EXPECT_EQ(fake_sdk::record.exits - exitsBefore, 6);
  EXPECT_EQ(win32::OpenHandleCount(), 0u);
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  EXPECT_EQ(OpenServiceA(manager, "TqmPkt", SERVICE_ALL_ACCESS), nullptr);
  CloseServiceHandle(manager);
  // The count stays until an open succeeds.
  fake_sdk::script.failAttaches = 0;
  OpenDriverSession(0);
  EXPECT_TRUE(g_DriverSession.open);
  EXPECT_EQ(g_DriverSession.retryCount, 0u);
  EXPECT_STREQ(g_DriverSession.macText, "02:00:00:00:00:01");
}

TEST_F(LibraryPathsTest, AdapterPathsAndVersionCodes) {
  std::snprintf(SelectedAdapter.exportPath, sizeof SelectedAdapter.exportPath, "\\Device\\%s", kCardId);
  std::snprintf(SelectedAdapter.driverKey, sizeof SelectedAdapter.driverKey, "%s\\0007", win32::kNetClassGuid);
  EXPECT_EQ(SessionAdapterPath(3), std::string("\\Device\\TqmPkt_") + kCardId);
  EXPECT_EQ(SessionAdapterPath(2), "0007");
  EXPECT_EQ(SessionAdapterPath(1), "");
  std::snprintf(SelectedAdapter.exportPath, sizeof SelectedAdapter.exportPath, "\\Device\\NoBrace");
  EXPECT_EQ(SessionAdapterPath(3), "");

  struct Version {
    const char* version;
    const char* architecture;
    int code;
    const char* name;
  } versions[] = {{"5.1", "x86", 104, "Windows XP"},
                  {"5.2", "x86", 105, "Windows 2003"},
                  {"5.2", "AMD64", 106, "Windows X64"},
                  {"5.0", "x86", 103, "Windows 2000"}};
  for (const Version& v : versions) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    SetText(key, "CurrentVersion", v.version);
    RegCloseKey(key);
    key = Create(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment");
    SetText(key, "PROCESSOR_ARCHITECTURE", v.architecture);
    RegCloseKey(key);
    char name[64], servicePack[128];
    int code = -1;
    EXPECT_EQ(GetWindowsVersion(name, &code, servicePack), 1);
    EXPECT_EQ(code, v.code) << v.version << " " << v.architecture;
    EXPECT_STREQ(name, v.name);
  }
}

TEST(FrequencyToChannel, ChannelsOfThe802_11Bands) {
  // 2.4 GHz: (f - 2407) / 5 and 14 at 2484; 5 GHz: (f - 5000) / 5;
  // 4.9 GHz: channels 184 and up, (f - 4000) / 5.
  struct Case {
    unsigned frequency;
    int channel;
  } cases[] = {{2412, 1}, {2437, 6}, {2472, 13}, {2484, 14}, {2437000, 6}, {2400, 15},
               {2413, 15}, {5180, 36}, {5825, 165}, {4920, 184}, {4940, 188}, {5180000, 36}};
  for (const Case& c : cases) EXPECT_EQ(FrequencyToChannel(c.frequency), c.channel) << c.frequency;
}

}  // namespace
}  // namespace tamsolib
