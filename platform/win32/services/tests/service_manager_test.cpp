// The service control manager over the Services key: one service through
// its life as a table of calls with the result and error each gives, the
// key's values as a kernel driver's service is created, a deletion while
// it runs, and a kernel driver's start and stop asking the machine's host.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/services/service_manager.h"
#include "platform/win32/tests/registry_fixture.h"

namespace {

// The name also ends up in the key path under kServicesKey and in the calls a RecordingHost lists;
// the tests that spell the path out use the same name by hand.
constexpr const char* kService = "TqmPkt";
constexpr const char* kImage = "C:\\WINDOWS\\System32\\Drivers\\TqmPkt.sys";

// Gives each test an open manager handle and, on the way out, fails the test if it left a service
// handle open. Tests work on the real registry calls, so a value can be checked both through the
// service manager and in the key itself.
class ServiceManagerTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager_, nullptr);
  }
  // The order matters: the manager handle is counted too, so it is closed before the count is
  // compared with 0. The host is cleared here because a test installs a local object, which is
  // already destroyed when TearDown runs.
  void TearDown() override {
    CloseServiceHandle(manager_);
    win32::SetServiceHost(nullptr);
    EXPECT_EQ(win32::OpenServiceHandleCount(), 0u);
    RegistryFixture::TearDown();
  }
  // The caller owns the returned handle and closes it; on failure it is null and the error is left
  // in GetLastError. The name hides RegistryFixture::Create inside the tests, so the registry
  // helper has to be called with its class name.
  SC_HANDLE Create() {
    return CreateServiceA(manager_, kService, kService, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                          SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, kImage, nullptr, nullptr, nullptr, nullptr,
                          nullptr);
  }
  // Looks at the registry itself and not through OpenServiceA, so it shows whether the key is
  // really gone. A key that fails to open for another reason also counts as absent.
  bool KeyExists() {
    HKEY key = nullptr;
    const std::string path = std::string(win32::kServicesKey) + "\\" + kService;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  // 0 stands for a failed query. It cannot be mistaken for a state, as SERVICE_STOPPED is 1 and
  // SERVICE_RUNNING is 4, so the table can use it for a service that is gone.
  DWORD State(SC_HANDLE service) {
    SERVICE_STATUS status{};
    return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
  }
  SC_HANDLE manager_ = nullptr;
};

TEST_F(ServiceManagerTest, AServiceThroughItsLife) {
  SC_HANDLE created = Create();
  ASSERT_NE(created, nullptr);
  CloseServiceHandle(created);
  // The rest of the life runs through this second handle, which shows that the service outlives
  // the handle that created it.
  SC_HANDLE service = OpenServiceA(manager_, kService, SERVICE_ALL_ACCESS);
  ASSERT_NE(service, nullptr);
  SERVICE_STATUS status{};
  // The steps build on each other, so their order is part of the test: each one starts from the
  // state the one before it left. The error is compared only for a step whose result is FALSE, and
  // the state is read after the call.
  struct Step {
    const char* what;
    std::function<BOOL()> call;
    BOOL result;
    DWORD error;
    DWORD state;
  } steps[] = {
      {"create again", [&] { SC_HANDLE h = Create(); return BOOL(h != nullptr); }, FALSE, ERROR_SERVICE_EXISTS,
       SERVICE_STOPPED},
      {"stop while stopped", [&] { return ControlService(service, SERVICE_CONTROL_STOP, &status); }, FALSE,
       ERROR_SERVICE_NOT_ACTIVE, SERVICE_STOPPED},
      {"start", [&] { return StartServiceA(service, 0, nullptr); }, TRUE, ERROR_SUCCESS, SERVICE_RUNNING},
      {"start again", [&] { return StartServiceA(service, 0, nullptr); }, FALSE, ERROR_SERVICE_ALREADY_RUNNING,
       SERVICE_RUNNING},
      {"unknown control", [&] { return ControlService(service, 0x55, &status); }, FALSE,
       ERROR_INVALID_SERVICE_CONTROL, SERVICE_RUNNING},
      {"stop", [&] { return ControlService(service, SERVICE_CONTROL_STOP, &status); }, TRUE, ERROR_SUCCESS,
       SERVICE_STOPPED},
      {"start after stop", [&] { return StartServiceA(service, 0, nullptr); }, TRUE, ERROR_SUCCESS,
       SERVICE_RUNNING},
      // Deleting a running service marks it; the key goes when it stops.
      {"delete while running", [&] { return DeleteService(service); }, TRUE, ERROR_SUCCESS, SERVICE_RUNNING},
      {"delete twice", [&] { return DeleteService(service); }, FALSE, ERROR_SERVICE_MARKED_FOR_DELETE,
       SERVICE_RUNNING},
      {"create while marked", [&] { SC_HANDLE h = Create(); return BOOL(h != nullptr); }, FALSE,
       ERROR_SERVICE_MARKED_FOR_DELETE, SERVICE_RUNNING},
      {"stop the marked", [&] { return ControlService(service, SERVICE_CONTROL_STOP, &status); }, TRUE,
       ERROR_SUCCESS, 0},
  };
  for (const Step& step : steps) {
    // A marker that no step expects: a call that fails without setting its error leaves 0xDEAD
    // behind and the comparison below catches it.
    SetLastError(0xDEAD);
    EXPECT_EQ(step.call(), step.result) << step.what;
    // A successful call need not reset the last error, so the ERROR_SUCCESS entries of the table
    // are not compared.
    if (!step.result) {
      EXPECT_EQ(GetLastError(), step.error) << step.what;
    }
    // For the last step the expected 0 means that the query through the still open handle fails,
    // since stopping the marked service removed its key.
    EXPECT_EQ(State(service), step.state) << step.what;
  }
  // The handle is still open here, so the key's removal waits for the stop and not for the last
  // handle to close.
  EXPECT_FALSE(KeyExists());
  EXPECT_EQ(OpenServiceA(manager_, kService, SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_DOES_NOT_EXIST));
  CloseServiceHandle(service);

  // A stopped service's key goes at once, with its subkeys.
  created = Create();
  ASSERT_NE(created, nullptr);
  // RegDeleteKey refuses a key that has subkeys on Windows, so this subkey makes the deletion
  // prove that it clears the whole tree.
  HKEY linkage = RegistryFixture::Create(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\TqmPkt\\Linkage");
  RegCloseKey(linkage);
  // This service was created anew and not started, so the deletion takes the immediate path and
  // leaves no mark.
  EXPECT_TRUE(DeleteService(created));
  EXPECT_FALSE(KeyExists());
  CloseServiceHandle(created);
}

TEST_F(ServiceManagerTest, ADriverServiceKeyHoldsWhatCreationGave) {
  SC_HANDLE created = Create();
  ASSERT_NE(created, nullptr);
  HKEY key = nullptr;
  // Opened in lower case on purpose: registry key names are compared without regard to case, so
  // "tqmpkt" must find the key created as "TqmPkt".
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\tqmpkt", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  auto dword = [&](const char* name) {
    // 0xFFFF is none of the expected numbers, so a read that fails cannot pass as a right value.
    DWORD value = 0xFFFF, size = sizeof value, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD) << name;
    return value;
  };
  auto text = [&](const char* name, DWORD expectedType) {
    // The zeroed buffer keeps the text terminated even when the stored value has no nul of its
    // own, as long as it is shorter than 300 bytes.
    char value[300] = {};
    DWORD size = sizeof value, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, expectedType) << name;
    return std::string(value);
  };
  // The numbers are those Create passes: SERVICE_KERNEL_DRIVER is 1, SERVICE_DEMAND_START is 3 and
  // SERVICE_ERROR_NORMAL is 1.
  EXPECT_EQ(dword("Type"), 1u);
  EXPECT_EQ(dword("Start"), 3u);
  EXPECT_EQ(dword("ErrorControl"), 1u);
  // The two texts differ in type: the image path is stored as expandable text, the display name as
  // plain text.
  EXPECT_EQ(text("ImagePath", REG_EXPAND_SZ), kImage);
  EXPECT_EQ(text("DisplayName", REG_SZ), kService);
  RegCloseKey(key);
  CloseServiceHandle(created);

  // Names that are no key name, and another machine, are refused.
  EXPECT_EQ(CreateServiceA(manager_, "a\\b", nullptr, 0, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                           SERVICE_ERROR_NORMAL, kImage, nullptr, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  // A backslash separates keys in a registry path, so "a\b" would name a key below another one and
  // not a service.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_SERVICE_NAME));
  EXPECT_EQ(OpenSCManagerA("\\\\other", nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
}

TEST_F(ServiceManagerTest, AChangeOfTheStartTypeKeepsTheRestOfTheConfiguration) {
  SC_HANDLE service = Create();
  ASSERT_NE(service, nullptr);
  // Only the start type is given, so it goes from 3 to 2 while the type, the error control and the
  // image path must stay as Create wrote them.
  ASSERT_TRUE(ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\TqmPkt", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  auto dword = [&](const char* name) {
    DWORD value = 0xFFFF, size = sizeof value;
    RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    return value;
  };
  char image[300] = {};
  DWORD size = sizeof image;
  RegQueryValueExA(key, "ImagePath", nullptr, nullptr, reinterpret_cast<BYTE*>(image), &size);
  EXPECT_EQ(dword("Start"), DWORD(SERVICE_AUTO_START));
  EXPECT_EQ(dword("Type"), DWORD(SERVICE_KERNEL_DRIVER));
  EXPECT_EQ(dword("ErrorControl"), DWORD(SERVICE_ERROR_NORMAL));
  EXPECT_STREQ(image, kImage);
  // A start type past "disabled" changes nothing; a manager handle is no service.
  EXPECT_FALSE(ChangeServiceConfigA(service, SERVICE_NO_CHANGE, 7, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr));
  // The start types run from 0 (boot) to 4 (disabled), so 7 is out of range. Reading Start again
  // through the same open key shows that the refused call wrote nothing.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(dword("Start"), DWORD(SERVICE_AUTO_START));
  EXPECT_FALSE(ChangeServiceConfigA(manager_, SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  // The manager handle is open and valid, so this checks that the kind of handle is looked at and
  // not only whether it is known.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  RegCloseKey(key);
  CloseServiceHandle(service);
}

// A host that records what it was asked and may refuse a start.
class RecordingHost : public win32::ServiceHost {
 public:
  // The call is recorded before the answer is given, so a refused start appears in the list as
  // well.
  DWORD StartKernelService(const std::string& name, const std::string& imagePath) override {
    calls.push_back("start " + name + " " + imagePath);
    return refuse;
  }
  void StopKernelService(const std::string& name) override { calls.push_back("stop " + name); }
  std::vector<std::string> calls;
  // The error the next start returns; ERROR_SUCCESS lets the driver start.
  DWORD refuse = ERROR_SUCCESS;
};

TEST_F(ServiceManagerTest, AKernelDriverStartsAndStopsThroughTheHost) {
  RecordingHost host;
  win32::SetServiceHost(&host);
  SC_HANDLE service = Create();
  ASSERT_NE(service, nullptr);
  host.refuse = ERROR_FILE_NOT_FOUND;
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  // A refused start must leave the service stopped, otherwise the second start below would fail
  // with ERROR_SERVICE_ALREADY_RUNNING.
  EXPECT_EQ(State(service), SERVICE_STOPPED);
  host.refuse = ERROR_SUCCESS;
  EXPECT_TRUE(StartServiceA(service, 0, nullptr));
  // The status pointer may be null when the caller does not want the state back.
  EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, nullptr));
  // Two starts and one stop: the refused start, the one that worked, and the stop. The image path
  // reaches the host exactly as it was given at creation.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"start TqmPkt " + std::string(kImage),
                                                  "start TqmPkt " + std::string(kImage), "stop TqmPkt"}));
  DeleteService(service);
  CloseServiceHandle(service);
}

}  // namespace
