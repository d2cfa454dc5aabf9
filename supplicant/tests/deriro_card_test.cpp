// DERIro on the machine's card: the machine runs in the test's process on
// real time with a card in slot 3 and the DERIro service installed as the
// installer leaves it (bound to the card through its Linkage). The
// supplicant's service loader starts and stops it as a table of steps, and
// the card's device exists exactly while it runs; OID requests on the
// device's record reach the card's driver and come back as it answered.
// The machine's headers before the user-mode layer's.
#include "supplicant/tests/hosted_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "outside/deriro/deriro.h"
#include "platform/win32/devices/device_files.h"
#include "platform/win32/services/service_manager.h"
#include "supplicant/packet_driver/packet_driver.h"

namespace {

class DeriroCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = card_.Start();
    ASSERT_TRUE(why.empty()) << why;
    guid_ = card_.Guid();
    device_ = "\\\\.\\DERIro_" + guid_;
  }
  void InstallService() { card_.InstallService(); }
  std::vector<std::string> Notes() { return card_.Notes(); }

  // The service's run state: "none" when it is not installed.
  static std::string ServiceState() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(manager, "DERIro", SERVICE_QUERY_STATUS);
    std::string state = "none";
    SERVICE_STATUS status{};
    if (service && QueryServiceStatus(service, &status))
      state = status.dwCurrentState == SERVICE_RUNNING ? "running" : "stopped";
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return state;
  }

  HANDLE OpenDevice() {
    return CreateFileA(device_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
  }
  // Whether the device opens now (closed again at once).
  bool DeviceOpens() {
    HANDLE h = OpenDevice();
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  }

  tamsoguard_test::HostedCard card_;
  std::string guid_, device_;
};

TEST_F(DeriroCardTest, TheLoaderStartsAndStopsTheServiceAndTheCardsDeviceLivesWhileItRuns) {
  CServiceLoader loader(kPacketDriverService, kPacketDriverSys);
  struct Step {
    const char* what;
    std::function<void()> before;
    std::function<int()> call;
    int result;
    const char* state;
    bool deviceOpens;
  };
  const Step steps[] = {
      {"a service not installed is not loaded", nullptr, [&] { return loader.Load(); }, 0, "none", false},
      {"nor unloaded", nullptr, [&] { return loader.Unload(); }, 0, "none", false},
      {"installed and loaded: it runs, bound to the card", [&] { InstallService(); },
       [&] { return loader.Load(); }, 1, "running", true},
      {"a second load finds it running and leaves it so", nullptr, [&] { return loader.Load(); }, 1, "running",
       true},
      {"unloaded: stopped, the device gone", nullptr, [&] { return loader.Unload(); }, 1, "stopped", false},
      {"an unload of the stopped service still answers 1", nullptr, [&] { return loader.Unload(); }, 1, "stopped",
       false},
      {"loaded again", nullptr, [&] { return loader.Load(); }, 1, "running", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.before) step.before();
    EXPECT_EQ(step.call(), step.result);
    EXPECT_EQ(ServiceState(), step.state);
    EXPECT_EQ(DeviceOpens(), step.deviceOpens);
    if (!step.deviceOpens) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    }
  }
  // The host bound the service above the card at each start.
  const std::string bound = "service DERIro started: bound to the card in slot 3";
  const auto notes = Notes();
  EXPECT_EQ(std::count(notes.begin(), notes.end(), bound), 2) << ::testing::PrintToString(notes);
  // One open at a time.
  HANDLE first = OpenDevice();
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenDevice(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  CloseHandle(first);
  EXPECT_TRUE(DeviceOpens());
  EXPECT_EQ(loader.Unload(), 1);
}

TEST_F(DeriroCardTest, OidRequestsOnTheRecordComeBackAsTheCardsDriverAnswered) {
  InstallService();
  CServiceLoader loader(kPacketDriverService, kPacketDriverSys);
  ASSERT_EQ(loader.Load(), 1);
  HANDLE h = OpenDevice();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const auto& mac = card_.Report().cards.at(0).state->stationAddress;
  struct Case {
    const char* what;
    uint32_t code, oid, length;
    std::vector<uint8_t> data;  // a set's data
    uint32_t status;            // the driver's NDIS status
    uint32_t lengthAfter;
    std::vector<uint8_t> answer;  // a query's first bytes
  };
  const Case cases[] = {
      {"the station address as the chip's registers hold it", deriro::kIoctlQueryOid, 0x01010102, 100, {}, 0, 6,
       {mac.begin(), mac.end()}},
      {"a buffer too short for it", deriro::kIoctlQueryOid, 0x01010102, 4, {}, 0xC0010016, 0xFFFFFFFF, {}},
      {"no BSSID while not associated", deriro::kIoctlQueryOid, 0x0D010101, 100, {}, 0xC0010011, 0xFFFFFFFF, {}},
      {"an empty SSID while not associated", deriro::kIoctlQueryOid, 0x0D010102, 100, {}, 0, 4, {0, 0, 0, 0}},
      {"the packet filter set with its 4 bytes", deriro::kIoctlSetOid, 0x0001010E, 4, {0x01, 0, 0, 0}, 0, 4, {}},
      // The miniport holds what the bound protocols ask together: the
      // host's protocol's directed, multicast and broadcast with this
      // directed.
      {"the packet filter answered as the protocols set it", deriro::kIoctlQueryOid, 0x0001010E, 100, {}, 0, 4,
       {0x0B, 0, 0, 0}},
      {"the packet filter set with 2 bytes", deriro::kIoctlSetOid, 0x0001010E, 2, {0x01, 0}, 0xC0010014,
       0xFFFFFFFF, {}},
      {"a filter bit the driver does not know", deriro::kIoctlSetOid, 0x0001010E, 4, {0x40, 0, 0, 0}, 0xC00000BB,
       0xFFFFFFFF, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The record as the supplicant sends it: 100 bytes of data after the header.
    uint8_t record[8 + 100];
    std::memset(record, 0xEE, sizeof record);
    std::memcpy(record, &c.oid, 4);
    std::memcpy(record + 4, &c.length, 4);
    if (!c.data.empty()) std::memcpy(record + 8, c.data.data(), c.data.size());
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(h, c.code, record, sizeof record, record, sizeof record, &returned, nullptr);
    EXPECT_EQ(ok, c.status == 0 ? TRUE : FALSE);
    if (!ok) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE));
    }
    EXPECT_EQ(deriro::LastOidStatus(guid_), c.status);
    uint32_t lengthAfter = 0;
    std::memcpy(&lengthAfter, record + 4, 4);
    EXPECT_EQ(lengthAfter, c.lengthAfter);
    if (!c.answer.empty()) {
      EXPECT_EQ(std::vector<uint8_t>(record + 8, record + 8 + c.answer.size()), c.answer);
    }
  }
  // A record without its header, and another control code, are refused
  // before anything reaches the driver.
  uint8_t shortRecord[6] = {};
  DWORD returned = 0;
  EXPECT_FALSE(DeviceIoControl(h, deriro::kIoctlQueryOid, shortRecord, 6, shortRecord, 6, &returned, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(DeviceIoControl(h, 0x80000010, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  CloseHandle(h);
  EXPECT_EQ(loader.Unload(), 1);
}

}  // namespace
