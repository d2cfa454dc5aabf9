// The library reaches the driver of a running machine: `tamsohost run` in
// its own process serves a brand card, and programs of their own
// (session_probe) select the card, open driver sessions, and read and set
// OIDs through SdkRequestOid, on the NT family through the SDK's port and
// on the 9x family through the packet VxD. The station address comes back as the
// machine's own registers hold it (from the host's report, not from the
// driver); without a session nothing is sent. The packet-driver service
// and the session semaphore through the life of two processes' sessions,
// as a table.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "adapterlib/tests/line_probe.h"
#include "outside/tests/running_host.h"
#include "outside/tqmpkt/tqmpkt.h"
#include "platform/win32/devices/device_files.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/services/service_manager.h"
#include "platform/win32/tests/card_interface_id.h"

namespace {

namespace fs = std::filesystem;
using win32_testing::CardInterfaceId;

// One session_probe process on the machine under `root`.
class Probe : public tamsolib_test::LineProbe {
 public:
  explicit Probe(const fs::path& root) : LineProbe(TAMSO_SESSION_PROBE, {"TAMSO_MACHINE_ROOT=" + root.string()}) {}
};

class RunningMachineSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { StartHost("5.1"); }
  // The machine of the system family `version` names (5.1 or 4.10): a
  // brand card in slot 3.
  void StartHost(const char* version) {
    host_.emplace();
    std::string why;
    ASSERT_TRUE(host_->Start(std::string("os-version ") + version +
                                 "\n[card]\nslot 3\nvendor-id 0x7B5D\ndevice-id 0x6A11\n"
                                 "subsystem-vendor-id 0x7B5D\nsubsystem-id 0x6A11\n",
                             why))
        << why;
    root_ = host_->Root();
    stationAddress_ = host_->StationAddress();
  }
  void TearDown() override { StopHost(); }
  void StopHost() {
    host_.reset();
    root_.clear();
    stationAddress_.clear();
  }

  // The service's run state, or "none" when it is not installed.
  std::string Service() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\TqmPkt", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      return "none";
    DWORD state = 0, size = sizeof state;
    RegQueryValueExA(key, "CurrentState", nullptr, nullptr, reinterpret_cast<BYTE*>(&state), &size);
    RegCloseKey(key);
    return state == 4 ? "running" : "stopped";
  }
  std::string Multi(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\TqmPkt\\Linkage", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
      return "no key";
    char data[512];
    DWORD size = sizeof data, type = 0;
    const LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_MULTI_SZ) return "no value";
    return std::string(data, size);
  }

  // The host's last line about the packet driver's service; empty when none.
  std::string HostServiceLine() {
    std::istringstream lines(host_->Output());
    std::string line, last;
    while (std::getline(lines, line))
      if (line.rfind("service TqmPkt ", 0) == 0) last = line;
    return last;
  }

  // What `tamsohost query` prints of a query's bytes, as hex digits.
  std::string HostQuery(const std::string& oid) {
    const std::string command = std::string(TAMSO_HOST_PROGRAM) + " query " + host_->Description().string() +
                                " " + oid + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "no host";
    char line[512];
    std::string text;
    while (std::fgets(line, sizeof line, pipe)) text += line;
    pclose(pipe);
    const size_t newline = text.find('\n');
    std::string bytes = newline == std::string::npos ? std::string() : text.substr(newline + 1);
    std::string digits;
    for (char c : bytes)
      if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    return digits;
  }

  fs::path root_;
  std::optional<outside::testing::RunningHost> host_;
  std::string stationAddress_;  // "02:54:4D:53:00:01"
};

std::string Hex(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ':') digits += c;
  return digits;
}

TEST_F(RunningMachineSessionTest, AProgramFindsTheCardAndReadsAndSetsOidsOnBothFamilies) {
  // The NT family reaches the driver through the SDK's port, the 9x family
  // through the packet VxD bound to the card's driver instance; the
  // answers are the same.
  const struct {
    const char* version;
    bool sdkPort;  // the requests go through the SDK's port, else through the VxD
  } families[] = {{"5.1", true}, {"4.10", false}};
  for (const auto& family : families) {
    SCOPED_TRACE(family.version);
    StopHost();
    StartHost(family.version);
    if (HasFatalFailure()) return;
    const std::string id = CardInterfaceId();
    ASSERT_FALSE(id.empty());
    Probe probe(root_);
    // Without a session nothing is sent: 0, and the buffer keeps its preset.
    EXPECT_EQ(probe.Ask("query 0x01010102 6"), "query 0 EEEEEEEEEEEE");
    EXPECT_EQ(probe.Ask("select"), "select 1 1 " + id);
    EXPECT_EQ(probe.Ask("open"), "open 1 " + stationAddress_ + " 0");
    // The host binds the VxD above the card in slot 3 on the 9x family only.
    const std::string report = host_->Output();
    EXPECT_EQ(report.find("packet VxD bound to the card in slot 3") != std::string::npos, !family.sdkPort) << report;
    // The driver's answers, unchanged; the length as given.
    EXPECT_EQ(probe.Ask("query 0x01010102 6"), "query 6 " + Hex(stationAddress_));
    EXPECT_EQ(probe.Ask("query 0x01010102 8"), "query 8 " + Hex(stationAddress_) + "EEEE");
    // A set reaches the driver: the host's own query command reads the RTS
    // threshold back, and the library's query gives the same bytes.
    EXPECT_EQ(probe.Ask("set 0x0D01020A 00010000"), "set 4");
    EXPECT_EQ(HostQuery("0x0D01020A"), "00010000");
    EXPECT_EQ(probe.Ask("set 0x0D01020A 20030000"), "set 4");
    EXPECT_EQ(HostQuery("0x0D01020A"), "20030000");
    EXPECT_EQ(probe.Ask("query 0x0D01020A 4"), "query 4 20030000");
    if (family.sdkPort) {
      // The SDK's requests reach the miniport itself: so does the lookahead,
      // which a protocol's binding (the VxD's) keeps as its own.
      EXPECT_EQ(probe.Ask("set 0x0001010F 00040000"), "set 4");
      EXPECT_EQ(HostQuery("0x0001010F"), "00040000");
      EXPECT_EQ(probe.Ask("set 0x0001010F 40050000"), "set 4");
      EXPECT_EQ(HostQuery("0x0001010F"), "40050000");
      EXPECT_EQ(probe.Ask("query 0x0001010F 4"), "query 4 40050000");
    }
    // OIDs either side of the range of general OIDs the VxD takes by a
    // request code of its own, and both ends of it.
    for (const char* oid : {"0x00010106", "0x00010114", "0x00010116", "0x01010101"}) {
      SCOPED_TRACE(oid);
      const std::string length = std::string(oid) == "0x01010101" ? "6" : "4";
      EXPECT_EQ(probe.Ask(std::string("query ") + oid + " " + length), "query " + length + " " + HostQuery(oid));
    }
    // A query the driver refuses (too short a buffer) leaves the preset and
    // still gives the length back.
    EXPECT_EQ(probe.Ask("query 0x01010102 2"), "query 2 EEEE");
    EXPECT_EQ(probe.Ask("close"), "closed");
    EXPECT_EQ(probe.Ask("query 0x01010102 6"), "query 0 EEEEEEEEEEEE");
    EXPECT_EQ(probe.Ask("handles"), "handles 0 0");
    EXPECT_EQ(host_->Output().find("packet VxD unbound from the card in slot 3") != std::string::npos,
              !family.sdkPort);
  }
}

TEST_F(RunningMachineSessionTest, ServiceAndSessionLifecycleOfTwoProcesses) {
  const std::string id = CardInterfaceId();
  ASSERT_FALSE(id.empty());

  Probe a(root_), b(root_);
  ASSERT_EQ(a.Ask("select"), "select 1 1 " + id);
  ASSERT_EQ(b.Ask("select"), "select 1 1 " + id);
  const std::string opened = "open 1 " + stationAddress_ + " 0";
  struct Step {
    const char* what;
    Probe* probe;
    std::string command;
    std::string answer;
    std::string service;  // after the step
    bool bound;           // the host runs the driver, bound to the card
  } steps[] = {
      {"first open loads the service", &a, "open", opened, "running", true},
      {"a second open of the same process changes nothing", &a, "open", opened, "running", true},
      {"another process's open", &b, "open", opened, "running", true},
      {"first close leaves the service to the other", &a, "close", "closed", "running", true},
      {"a close of a closed session", &a, "close", "closed", "running", true},
      {"reopen", &a, "open", opened, "running", true},
      {"close", &a, "close", "closed", "running", true},
      {"the last user's close removes the service", &b, "close", "closed", "none", false},
      {"a new first open creates it anew", &b, "open", opened, "running", true},
      {"a forced close removes it although another process has a session", &a, "open", opened, "running", true},
      {"forced", &b, "close force", "closed", "none", false},
      {"the other's close finds no service", &a, "close", "closed", "none", false},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(step.probe->Ask(step.command), step.answer) << step.what;
    EXPECT_EQ(Service(), step.service) << step.what;
    // The probes' service manager asked the host, which runs the driver:
    // bound to the machine's card in slot 3 while the service runs.
    EXPECT_EQ(HostServiceLine(),
              step.bound ? "service TqmPkt started: bound to the card in slot 3" : "service TqmPkt stopped")
        << step.what;
    // The host listed the machine's one network card; the service binds to it.
    if (step.what == std::string("first open loads the service")) {
      EXPECT_EQ(Multi("Bind"), "\\Device\\" + id + std::string(2, '\0'));
      EXPECT_EQ(Multi("Export"), "\\Device\\TqmPkt_" + id + std::string(2, '\0'));
    }
  }
  // A selected adapter that is no SDK port opens no session, and its
  // attempt leaves nothing behind; the next real open is a first user again.
  EXPECT_EQ(a.Ask("choose {00000000-0000-0000-0000-000000000000}"), "chosen");
  EXPECT_EQ(a.Ask("open"), "open 0 - 0");
  EXPECT_EQ(Service(), "none");
  EXPECT_EQ(a.Ask("handles"), "handles 0 0");
  EXPECT_EQ(b.Ask("handles"), "handles 0 0");
  EXPECT_EQ(b.Ask("open"), opened);
  EXPECT_EQ(Service(), "running");
  EXPECT_EQ(b.Ask("close"), "closed");
  EXPECT_EQ(Service(), "none");
}

TEST_F(RunningMachineSessionTest, AKernelDriverTheHostDoesNotHaveDoesNotStart) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  struct {
    const char* name;
    DWORD type;
    BOOL started;
    DWORD error;
  } cases[] = {
      // The host has no image of this driver: it stays stopped.
      {"NoSuchDriver", SERVICE_KERNEL_DRIVER, FALSE, 2 /* ERROR_FILE_NOT_FOUND */},
      // A program's service is no driver: the host is not asked.
      {"SomeProgram", SERVICE_WIN32_OWN_PROCESS, TRUE, 0},
  };
  for (const auto& c : cases) {
    SC_HANDLE service = CreateServiceA(manager, c.name, c.name, SERVICE_ALL_ACCESS, c.type, SERVICE_DEMAND_START,
                                       SERVICE_ERROR_NORMAL, "C:\\WINDOWS\\System32\\Drivers\\x.sys", nullptr,
                                       nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(service, nullptr) << c.name;
    EXPECT_EQ(StartServiceA(service, 0, nullptr), c.started) << c.name;
    if (!c.started) {
      EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(status.dwCurrentState, c.started ? SERVICE_RUNNING : SERVICE_STOPPED) << c.name;
    if (c.started) {
      EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    }
    EXPECT_TRUE(DeleteService(service));
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  EXPECT_EQ(HostServiceLine(), "");
}

TEST_F(RunningMachineSessionTest, TheRunningServiceHasADevicePerBoundAdapter) {
  const std::string id = CardInterfaceId();
  ASSERT_FALSE(id.empty());
  tqmpkt::RegisterDevices();
  const std::string device = "\\\\.\\TqmPkt_" + id;
  // Not installed: no device.
  EXPECT_EQ(CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  Probe probe(root_);
  ASSERT_EQ(probe.Ask("select"), "select 1 1 " + id);
  ASSERT_EQ(probe.Ask("open"), "open 1 " + stationAddress_ + " 0");
  HANDLE h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The OID over the length field, then the data: 4 + 6 bytes in and out.
  uint8_t request[10] = {0x02, 0x01, 0x01, 0x01, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(h, 0x813BFE08, request, sizeof request, request, sizeof request, &returned, nullptr));
  EXPECT_EQ(returned, 10u);
  char text[16];
  std::string address;
  for (int i = 4; i < 10; ++i) {
    std::snprintf(text, sizeof text, "%02X", request[i]);
    address += text;
  }
  EXPECT_EQ(address, Hex(stationAddress_));
  // The lookahead is the binding's own: the miniport keeps the larger one
  // the host's protocol asked for (its maximum).
  uint8_t set[8] = {0x0F, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00};
  EXPECT_TRUE(DeviceIoControl(h, 0x813BFE0C, set, sizeof set, set, sizeof set, &returned, nullptr));
  EXPECT_EQ(HostQuery("0x0001010F"), HostQuery("0x00010105"));
  // A refused query fails; a reset succeeds; a read without a buffer and a
  // write shorter than an 802.3 header are refused.
  uint8_t shortBuffer[6] = {0x02, 0x01, 0x01, 0x01, 0, 0};
  EXPECT_FALSE(DeviceIoControl(h, 0x813BFE08, shortBuffer, 6, shortBuffer, 6, &returned, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE));
  EXPECT_TRUE(DeviceIoControl(h, 0x80000008, nullptr, 0, nullptr, 0, &returned, nullptr));
  uint8_t frame[64] = {};
  EXPECT_FALSE(::ReadFile(h, frame, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(::WriteFile(h, frame, 13, &returned, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  CloseHandle(h);
  // The last session's close removes the service and its devices.
  EXPECT_EQ(probe.Ask("close"), "closed");
  EXPECT_EQ(CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  tqmpkt::UnregisterDevices();
}

}  // namespace
