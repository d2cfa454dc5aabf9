// The survey exports and the network list against the test double of the
// SDK, on BSSID list replies laid out as NDIS lays them out with their
// information elements built by scapy (tests/bssid_list_reply.py): the
// signal byte of each export, channels, rates, the security bits and the
// NetworkEntry classes, the scan requests sent, and the current connection.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapterlib/client/client_api_calls.h"
#include "adapterlib/client/client_api_state.h"
#include "adapterlib/driver/driver_session.h"
#include "adapterlib/client/site_survey.h"
#include "adapterlib/sdk/port_authorisation.h"
#include "adapterlib/settings/security_setters.h"
#include "adapterlib/tests/adapter_cards_fixture.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/services/service_manager.h"

namespace tamsolib {
namespace {

constexpr const char* kCardId = "{7A5C0003-0000-4000-8000-0000000005CA}";
constexpr uint32_t kScanOid = 0xFF0101B0, kScanSsidOid = 0xFF0101C5, kScanStateOid = 0xFF0101BD;

std::vector<uint8_t> Reply(const char* kind) {
  const std::string command = std::string("/usr/bin/python3 ") + TAMSO_BSSID_LIST_REPLY + " " + kind;
  FILE* pipe = popen(command.c_str(), "r");
  std::string hex;
  char chunk[4096];
  while (pipe && fgets(chunk, sizeof chunk, pipe)) hex += chunk;
  if (pipe) pclose(pipe);
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::vector<uint8_t> Word(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

class SiteSurveyTest : public AdapterCardsFixture {
 protected:
  void SetUp() override {
    AdapterCardsFixture::SetUp();
    AddCard({"0003", kCardId}, 3);
    AddPort(kCardId);
    fake_sdk::script.answers[OID_802_3_CURRENT_ADDRESS] = {{0x02, 0, 0, 0, 0, 1}};
    ASSERT_EQ(OpenAPI(kCardId), kOpenApiOpened);
    fake_sdk::script.answers[kScanStateOid] = {Word(0xAA)};
  }
  void TearDown() override {
    CloseAPI(&handle_);
    CloseDriverSession(1);
    AdapterCardsFixture::TearDown();
  }
  void Answer(const std::vector<uint8_t>& reply) { fake_sdk::script.answers[OID_802_11_BSSID_LIST] = {reply}; }
  std::vector<uint32_t> SetOids() const {
    std::vector<uint32_t> out;
    for (const acNdisRequest& r : fake_sdk::record.requests)
      if (r.type == 1) out.push_back(r.oid);
    return out;
  }
  TamsoApiHandle handle_ = 0;
};

TEST_F(SiteSurveyTest, EachExportGivesItsSignalByteFromTheItemItConverts) {
  const std::vector<uint8_t> fixed = Reply("fixed");
  ASSERT_GT(fixed.size(), 200u);
  Answer(fixed);
  SiteSurveyRecord plain[4] = {};
  ASSERT_EQ(ZX_SiteSurvey(plain, 0), 2);
  EXPECT_EQ(plain[0].signal, 70);   // 2 x -60 + 190
  EXPECT_EQ(plain[1].signal, 100);  // limited
  EXPECT_STREQ(plain[0].ssid, "first");
  EXPECT_EQ(plain[0].channel, 1);
  EXPECT_EQ(plain[1].channel, 6);
  EXPECT_EQ(plain[0].privacy, 0);
  EXPECT_EQ(plain[1].privacy, 1);
  EXPECT_EQ(plain[0].mode, 1);
  EXPECT_EQ(plain[1].mode, 0);
  const uint8_t bssid[6] = {0x02, 0, 0, 0, 0, 0x0B};
  EXPECT_EQ(std::memcmp(plain[1].bssid, bssid, 6), 0);
  const uint8_t rates[8] = {0x82, 0x84, 0x8B, 0x96, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(plain[0].rates, rates, 8), 0);
  ASSERT_EQ(ZX_OrvaneSiteSurvey(plain, 0), 2);
  EXPECT_EQ(plain[0].signal, uint8_t(-60));
  EXPECT_EQ(plain[1].signal, uint8_t(-30));
  SiteSurveyRecordEx ex[4] = {};
  ASSERT_EQ(ZX_OrvaneSiteSurveyEx(ex, 0), 2);
  EXPECT_EQ(ex[0].signal, 60);
  EXPECT_EQ(ex[1].signal, 30);
  EXPECT_EQ(ex[0].rateCount, 8);
  EXPECT_EQ(ex[0].band, 1u);  // DSSS in use
  EXPECT_EQ(ex[0].securityPresence | ex[0].pairwiseCiphers | ex[0].keyManagement, 0u);
  // The service is not running: the last export asked the standard scan.
  EXPECT_EQ(SetOids(), (std::vector<uint32_t>{kScanOid, kScanOid, OID_802_11_BSSID_LIST_SCAN}));
}

// The system's wireless service runs: it scans an adapter it manages by
// itself and keeps its modes, so the Ex export asks no scan and FindNetworks
// sets no mode; an adapter handed to this library (the service's flag
// 0x8000 clear) is scanned, and its modes set, as with no service.
TEST_F(SiteSurveyTest, ARunningServiceScansOnlyTheAdapterItManages) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  SC_HANDLE service = CreateServiceA(manager, "WZCSVC", "Wireless Zero Configuration", SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_SHARE_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                     "svchost.exe", nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(StartServiceA(service, 0, nullptr));
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  Answer(Reply("extended"));
  const struct {
    const char* why;
    DWORD flags;
    std::vector<uint32_t> setByEx, setByFind;
  } cases[] = {
      {"the service manages the adapter", 0x8002, {}, {kScanOid}},
      {"handed to this library", 0x0002, {OID_802_11_BSSID_LIST_SCAN},
       {OID_802_11_AUTHENTICATION_MODE, OID_802_11_AUTHENTICATION_MODE, kScanOid}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE,
                            (std::string("Software\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\") + kCardId).c_str(),
                            &key),
              ERROR_SUCCESS);
    RegSetValueExA(key, "ControlFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.flags), sizeof c.flags);
    RegCloseKey(key);
    fake_sdk::record.requests.clear();
    fake_sdk::record.setBuffers.clear();
    SiteSurveyRecordEx ex[8] = {};
    EXPECT_EQ(ZX_OrvaneSiteSurveyEx(ex, 0), 5);
    EXPECT_EQ(SetOids(), c.setByEx);
    fake_sdk::record.requests.clear();
    fake_sdk::record.setBuffers.clear();
    NetworkEntry* first = nullptr;
    EXPECT_EQ(FindNetworks(0, &first), 5);
    EXPECT_EQ(SetOids(), c.setByFind);
  }
}

TEST_F(SiteSurveyTest, FindNetworksClassifiesEachNetworkByItsSecurityElements) {
  Answer(Reply("extended"));
  NetworkEntry* first = nullptr;
  ASSERT_EQ(FindNetworks(0, &first), 5);
  ASSERT_NE(first, nullptr);
  struct Expect {
    const char* ssid;
    uint8_t channel;
    const char* bssid;
    int32_t signal, cipher, auth, adhoc;
  } expected[] = {
      {"wpa2-psk", 6, "02:00:00:00:01:01", 40, 4, 7, 0},  {"wpa-8021x", 11, "02:00:00:00:01:02", 50, 2, 3, 0},
      {"rsn-8021x", 1, "02:00:00:00:01:03", 55, 4, 1, 0}, {"wep", 14, "02:00:00:00:01:04", 70, 1, 1, 0},
      {"adhoc-open", 3, "02:00:00:00:01:05", 80, 0, 0, 1},
  };
  int i = 0;
  for (NetworkEntry* e = first; e; e = e->pNext, ++i) {
    ASSERT_LT(i, 5);
    const Expect& x = expected[i];
    EXPECT_STREQ(e->szSsid, x.ssid);
    EXPECT_EQ(e->cChannel, x.channel) << x.ssid;
    EXPECT_STREQ(e->szBssid, x.bssid);
    EXPECT_EQ(e->nRssi, x.signal) << x.ssid;
    EXPECT_EQ(e->nEncryption, x.cipher) << x.ssid;
    EXPECT_EQ(e->nAuthMode, x.auth) << x.ssid;
    EXPECT_EQ(e->nNetworkType, x.adhoc) << x.ssid;
    EXPECT_EQ(e->dwReserved, 0u);
  }
  EXPECT_EQ(i, 5);
  // Before its survey FindNetworks sets the WPA mode (3) over the open
  // one it found (0) and puts that back, as the driver answers the list
  // with the elements only once a WPA mode was set; then its own survey
  // asks the vendor scan of all channels.
  EXPECT_EQ(SetOids(), (std::vector<uint32_t>{OID_802_11_AUTHENTICATION_MODE, OID_802_11_AUTHENTICATION_MODE,
                                              kScanOid}));
  std::vector<uint32_t> modes;
  size_t set = 0;
  for (const acNdisRequest& r : fake_sdk::record.requests) {
    if (r.type != 1) continue;
    uint32_t v = 0;
    if (r.oid == OID_802_11_AUTHENTICATION_MODE) std::memcpy(&v, fake_sdk::record.setBuffers[set].data(), 4);
    if (r.oid == OID_802_11_AUTHENTICATION_MODE) modes.push_back(v);
    ++set;
  }
  EXPECT_EQ(modes, (std::vector<uint32_t>{3, 0}));
  // With a WPA mode in force (WPA-PSK, 4) the mode is left alone.
  fake_sdk::record.requests.clear();
  fake_sdk::record.setBuffers.clear();
  fake_sdk::script.answers[OID_802_11_AUTHENTICATION_MODE] = {{4, 0, 0, 0}};
  ASSERT_EQ(FindNetworks(0, &first), 5);
  EXPECT_EQ(SetOids(), (std::vector<uint32_t>{kScanOid}));
  fake_sdk::script.answers.erase(OID_802_11_AUTHENTICATION_MODE);
  fake_sdk::record.requests.clear();
  fake_sdk::record.setBuffers.clear();

  // The Ex records: 16 rates, the element bits, the band.
  SiteSurveyRecordEx ex[8] = {};
  ASSERT_EQ(ZX_SiteSurveyEx(ex, 0), 5);
  EXPECT_EQ(ex[0].rateCount, 16);
  EXPECT_EQ(ex[0].securityPresence, kSecurityElementFound);
  EXPECT_EQ(ex[0].pairwiseCiphers, kCipherCcmp);
  EXPECT_EQ(ex[0].groupCiphers, kCipherCcmp);
  EXPECT_EQ(ex[0].keyManagement, kAkmRsnPsk);
  EXPECT_EQ(ex[1].keyManagement, kAkmWpa8021x);
  EXPECT_EQ(ex[1].pairwiseCiphers, kCipherTkip);
  EXPECT_EQ(ex[0].band, 2u);  // OFDM at 2.4 GHz
  EXPECT_EQ(ex[0].signal, 100);
  // AutoCfg: 8 rates and the extended supported rates behind them.
  std::memset(ex, 0, sizeof ex);
  ASSERT_EQ(ZX_AutoCfgScan(ex, 0, "a network name of more than thirty-two characters"), 5);
  EXPECT_EQ(ex[3].rateCount, 12);
  const uint8_t rates[12] = {0x82, 0x84, 0x8B, 0x96, 0, 0, 0, 0, 0x0C, 0x12, 0x18, 0x24};
  EXPECT_EQ(std::memcmp(ex[3].rates, rates, 12), 0);
  EXPECT_EQ(ex[0].rateCount, 8);
  EXPECT_EQ(ex[0].band, 0u);
  // The directed scan carries the first 32 characters.
  const acNdisRequest& directed = fake_sdk::record.requests[fake_sdk::record.requests.size() - 3];
  EXPECT_EQ(directed.oid, kScanSsidOid);
  EXPECT_EQ(directed.length, 36u);
  const std::vector<uint8_t>& sent = fake_sdk::record.setBuffers.back();
  EXPECT_EQ(std::string(sent.begin() + 4, sent.end()), "a network name of more than thir");
}

TEST_F(SiteSurveyTest, TheCurrentConnectionIsTheListedEntryWithTheLinksOwnValues) {
  Answer(Reply("extended"));
  NetworkEntry* list = nullptr;
  ASSERT_EQ(FindNetworks(0, &list), 5);
  auto link = [](uint32_t media, uint32_t state, const std::string& ssid, uint32_t khz, int32_t rssi) {
    fake_sdk::script.answers[OID_GEN_MEDIA_CONNECT_STATUS] = {Word(media)};
    fake_sdk::script.answers[OID_ZX_CONNECTION_STATE] = {Word(state)};
    std::vector<uint8_t> s = Word(uint32_t(ssid.size()));
    s.insert(s.end(), ssid.begin(), ssid.end());
    fake_sdk::script.answers[OID_802_11_SSID] = {s};
    fake_sdk::script.answers[OID_802_11_BSSID] = {{0x02, 0, 0, 0, 0x09, 0x09}};
    std::vector<uint8_t> config(32, 0);
    std::memcpy(config.data() + 12, &khz, 4);
    fake_sdk::script.answers[OID_802_11_CONFIGURATION] = {config};
    fake_sdk::script.answers[OID_802_11_RSSI] = {Word(uint32_t(rssi))};
  };
  NetworkEntry* entry = nullptr;
  link(0, 1, "wpa-8021x", 2412000, -33);
  EXPECT_EQ(GetCurrentConnectionInfo(0, &entry), 1);
  EXPECT_STREQ(entry->szSsid, "wpa-8021x");
  EXPECT_EQ(entry->cChannel, 1);
  EXPECT_STREQ(entry->szBssid, "02:00:00:00:09:09");
  EXPECT_EQ(entry->nRssi, 33);
  EXPECT_EQ(entry->nEncryption, 2);
  EXPECT_EQ(entry->nAuthMode, 3);
  // A link whose port authenticates (WPA with 802.1X) is a connection only
  // once the port is authorised; a refused one never is. Without a port
  // authentication (open system) the port's status is not asked about.
  const struct {
    int authentication, portStatus, result;
  } authorisations[] = {{3, 1, -1}, {3, 3, -1}, {3, 2, 1}, {3, 0, 1}, {0, 1, 1}, {0, 3, 1}};
  for (const auto& a : authorisations) {
    SCOPED_TRACE(std::to_string(a.authentication) + " " + std::to_string(a.portStatus));
    ZX_SetAuthenticaionMode(a.authentication);
    fake_sdk::script.portStatus = a.portStatus;
    EXPECT_EQ(GetCurrentConnectionInfo(0, &entry), a.result);
    EXPECT_STREQ(entry->szSsid, a.result == 1 ? "wpa-8021x" : "");
    // What Tamsoview's join notice is told: the port's state, none without
    // a port authentication.
    EXPECT_EQ(ZX_GetPortAuthorisation(), a.authentication == 0 ? 0 : a.portStatus);
  }
  fake_sdk::script.portStatus = 0;
  // An SSID the list does not hold: -1 and the entry as it was.
  link(0, 1, "elsewhere", 2412000, -33);
  EXPECT_EQ(GetCurrentConnectionInfo(0, &entry), -1);
  EXPECT_STREQ(entry->szSsid, "wpa-8021x");
  // Not connected (media, or state 3): cleared.
  link(0, 3, "wpa-8021x", 2412000, -33);
  EXPECT_EQ(GetCurrentConnectionInfo(0, &entry), -1);
  EXPECT_STREQ(entry->szSsid, "");
  // A survey that finds nothing keeps the list and its count.
  Answer(std::vector<uint8_t>(8, 0));
  EXPECT_EQ(FindNetworks(0, &list), 0);
  EXPECT_STREQ(list[4].szSsid, "adhoc-open");
  link(0, 1, "adhoc-open", 2422000, -20);
  EXPECT_EQ(GetCurrentConnectionInfo(0, &entry), 1);
  EXPECT_EQ(entry->nNetworkType, 1);
}

TEST(SiteSurveyConversionTest, RepliesThatPointBeyondThemselvesEndTheList) {
  std::vector<uint8_t> fixed = Reply("fixed");
  SiteSurveyRecordEx out[100];
  // The count says more items than the reply holds; a reply cut inside
  // its second item; a first item whose length fits neither form.
  std::vector<uint8_t> more = fixed;
  more[0] = 90;
  EXPECT_EQ(ConvertBssidList(more.data(), more.size(), SurveyExport::Ex, out, 100), 2);
  EXPECT_EQ(ConvertBssidList(fixed.data(), fixed.size() - 1, SurveyExport::Ex, out, 100), 1);
  std::vector<uint8_t> odd = fixed;
  odd[4] = 100;
  EXPECT_EQ(ConvertBssidList(odd.data(), odd.size(), SurveyExport::Ex, out, 100), 0);
  std::vector<uint8_t> extended = Reply("extended");
  // An element area longer than its item.
  std::vector<uint8_t> area = extended;
  area[4 + 112] = 0xFF;
  area[4 + 113] = 0xFF;
  EXPECT_EQ(ConvertBssidList(area.data(), area.size(), SurveyExport::Ex, out, 100), 0);
  EXPECT_EQ(ConvertBssidList(extended.data(), extended.size(), SurveyExport::Ex, out, 3), 3);
}

}  // namespace
}  // namespace tamsolib
