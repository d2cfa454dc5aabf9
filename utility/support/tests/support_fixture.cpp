// Fixtures of the diagnostics tests; see support_fixture.h.
#include "utility/support/tests/support_fixture.h"

#include <filesystem>

#include "platform/afx/resources/resources.h"
#include "platform/kernel/clock/clock.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/system/system_version.h"
#include "utility/support/program_version.h"

namespace fs = std::filesystem;

namespace {

constexpr char kOptions[] = "Software\\Orvane\\OrvaneWireless";

// Loads the scripted module once per process. The program folder is set first because "ICMP.DLL"
// is a link that exists only in the run's own folder.
HMODULE ScriptedModule() {
  static HMODULE module = [] {
    win32::SetProgramFolder(ScriptedProgramFolder());
    return LoadLibraryA("ICMP.DLL");
  }();
  return module;
}

}  // namespace

std::string BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

const std::string& ScriptedProgramFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/tamso-support-XXXXXX";
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable array.
    std::string path = mkdtemp(pattern);
    const fs::path bin = BuildFolder();
    fs::create_symlink(bin / "ScriptedIcmp.dll", fs::path(path) / "ICMP.DLL");
    fs::create_symlink(bin / "TamsoviewDLL.dll", fs::path(path) / "TamsoviewDLL.dll");
    return path;
  }();
  // Registered once the folder's name is built, so that the removal runs
  // before the name itself is destroyed at exit.
  static const bool removedAtExit = [] {
    // The error_code overload keeps a failed removal from throwing during exit. remove_all deletes
    // the links themselves, not the build's modules they point to.
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    });
    return true;
  }();
  (void)removedAtExit;
  return folder;
}

void SupportTest::SetUp() {
  RegistryFixture::SetUp();
  static bool clockSet = [] {
    kernel::Clock::Get().SetMode(kernel::ClockMode::Virtual);
    return true;
  }();
  (void)clockSet;
  win32::SetProgramFolder(ScriptedProgramFolder());
  // A failed load ends SetUp here, before Silence would look up an export in a null module.
  ASSERT_NE(ScriptedModule(), nullptr);
  static HMODULE language = LoadLibraryA("TamsoviewDLL.dll");
  AfxSetResourceHandle(language);
  // The program's version resource, declared as Tamsoview does at start-up.
  RegisterProgramVersion();
  Silence("");
}

void SupportTest::TearDown() {
  // Silence does not clear a held address, so without this an echo still waiting would keep
  // polling and the hold would reach into the next test.
  Release();
  RegistryFixture::TearDown();
}

void SupportTest::InstallCard(const CardAddresses& a) {
  InstallTestNetworkCard({kCardGuid, "PCI\\VEN_7B5D&DEV_6A11&SUBSYS_6A117B5D&REV_20\\1&18", kCardDescription,
                          "{4D36E972-E325-11CE-BFC1-08002BE10318}\\0000", true, true,
                          {0x02, 0x54, 0x4D, 0x53, 0x00, 0x01}, 7});
  const std::string path = std::string(win32::kTcpipInterfacesKey) + "\\" + kCardGuid;
  HKEY key = Create(HKEY_LOCAL_MACHINE, path.c_str());
  const DWORD dhcp = a.dhcp ? 1 : 0, media = a.mediaConnected ? 1 : 0, speed = 540000;
  RegSetValueExA(key, "EnableDHCP", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dhcp), sizeof dhcp);
  RegSetValueExA(key, "MediaConnected", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&media), sizeof media);
  RegSetValueExA(key, "LinkSpeed", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&speed), sizeof speed);
  const auto multi = [&](const char* name, const std::string& text) {
    std::string data = text + '\0' + '\0';
    RegSetValueExA(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size()));
  };
  // The two configurations use different value names and types: DHCP addresses are plain text,
  // fixed ones are lists, while the name server is plain text in both.
  if (a.dhcp) {
    SetTestText(key, "DhcpIPAddress", a.ip);
    SetTestText(key, "DhcpSubnetMask", a.mask);
    SetTestText(key, "DhcpDefaultGateway", a.gateway);
    if (!a.nameServer.empty()) SetTestText(key, "DhcpNameServer", a.nameServer);
  } else {
    multi("IPAddress", a.ip);
    multi("SubnetMask", a.mask);
    multi("DefaultGateway", a.gateway);
    if (!a.nameServer.empty()) SetTestText(key, "NameServer", a.nameServer);
  }
  RegCloseKey(key);
  SetOptionText("CurCard", kCardGuid);
  SetOptionText("DeviceDesc", kCardDescription);
}

void SupportTest::SetOptionText(const char* name, const std::string& text) {
  HKEY key = Create(HKEY_CURRENT_USER, kOptions);
  SetTestText(key, name, text);
  RegCloseKey(key);
}

void SupportTest::DeleteOption(const char* name) {
  HKEY key = Create(HKEY_CURRENT_USER, kOptions);
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}

void SupportTest::SetSystemVersion(const char* version) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, win32::kCurrentVersionKey);
  SetTestText(key, win32::kCurrentVersionValue, version);
  RegCloseKey(key);
}

void SupportTest::Silence(const char* addresses) {
  win32::ProcAddress<void (*)(const char*)>(ScriptedModule(), "ScriptedSilence")(addresses);
}

std::string SupportTest::Echoes() {
  // Holds at least 128 dotted addresses of up to 15 characters with their blanks; a longer record
  // is cut off at the end.
  char out[2048] = {};
  win32::ProcAddress<void (*)(char*, size_t)>(ScriptedModule(), "ScriptedEchoes")(out, sizeof out);
  return out;
}

// Only one address is held at a time; a second call replaces the first. The echo is recorded
// before it waits, so a test can see it in Echoes while it is still out.
void SupportTest::Hold(const char* address) {
  win32::ProcAddress<void (*)(const char*)>(ScriptedModule(), "ScriptedHold")(address);
}

void SupportTest::Release() { win32::ProcAddress<void (*)()>(ScriptedModule(), "ScriptedRelease")(); }
