// The interface's TCP/IP values, the DHCP client's notification and the
// lease renewal worker.
//
// Mended: the renewal worker is not stopped when its caller stops waiting
// after 500 ms. It sleeps a second between its connectivity checks, so a
// worker stopped then would never reach the renewal unless the interface
// had connectivity at the first check; it runs on to its end instead, and
// closing the session (ZX_Stop) stops it before its next step.
#include "adapterlib/settings/ip_settings.h"

#include <arpa/inet.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "adapterlib/driver/oid_request.h"
#include "adapterlib/sdk/selected_port.h"
#include "platform/kernel/clock/clock.h"
#include "platform/win32/objects/kernel_objects.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/registry/registry.h"

namespace tamsolib {
namespace {

constexpr const char* kTcpipInterfaces = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\";
constexpr const char* kNoAddress = "0.0.0.0";
constexpr DWORD kRenewalWaitMs = 500;
constexpr int kConnectivityChecks = 10;
constexpr DWORD kCheckPauseMs = 1000;

void SetMultiString(HKEY key, const char* name, const char* text) {
  std::string value(text);
  value.append(2, '\0');
  RegSetValueExA(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(value.data()), DWORD(value.size()));
}

DWORD AddressOf(const char* text) {
  in_addr a{};
  return inet_pton(AF_INET, text, &a) == 1 ? a.s_addr : 0;
}

int NotifyDhcpClient(const char* id, int dhcp, const char* address, const char* mask) {
  HMODULE module = LoadLibraryA("dhcpcsvc.dll");
  if (!module) return 0;
  int result = 0;
  if (auto notify = win32::ProcAddress<DhcpNotifyConfigChangeFn>(module, "DhcpNotifyConfigChange")) {
    std::u16string adapter(id, id + std::strlen(id));
    result = notify(nullptr, adapter.c_str(), TRUE, 0, AddressOf(address), AddressOf(mask),
                    dhcp == 1 ? kDhcpEnable : kDhcpDisable) == 0
                 ? 1
                 : 0;
  }
  FreeLibrary(module);
  return result;
}

// The renewal worker: its thread, the event it sets at its end, and the
// request to take no further step.
struct Renewal {
  std::mutex lock;
  std::thread thread;
  HANDLE done = nullptr;
  std::atomic<bool> stop{false};
  // At the library's unload a worker still running is asked to stop and
  // joined; the kernel objects may be gone by then, so no wait on them.
  ~Renewal() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};
Renewal g_Renewal;

// One SDK call on the selected port; false when there is none.
template <typename Fn>
bool OnPort(Fn fn) {
  bool done = false;
  WithPort([&](SdkPort& p, CNdisAdaperNT&) {
    fn(p.portHandle);
    done = true;
  });
  return done;
}

bool Connected() {
  int connected = 0;
  OnPort([&](acPort port) { acIpIsConnected(port, &connected); });
  return connected != 0;
}

acIpConfig Config() {
  acIpConfig config{};
  OnPort([&](acPort port) { acIpGetConfig(port, &config); });
  return config;
}

void Print(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

bool Stopped() { return g_Renewal.stop.load(); }

void RenewalSteps() {
  bool connected = false;
  for (int check = 0; check < kConnectivityChecks && !Stopped(); ++check) {
    if ((connected = Connected())) break;
    SleepAndFlush(kCheckPauseMs);
  }
  if (Stopped()) return;
  if (!connected) {
    static constexpr uint8_t kNone[4] = {};
    if (std::memcmp(Config().address, kNone, 4) != 0) {
      Print("Renewing IP\n");
      OnPort([](acPort port) { acIpDhcpRenew(port); });
      if (Stopped()) return;
      connected = Connected();
    }
  }
  if (!connected) {
    if (Stopped()) return;
    Print("Releasing IP\n");
    OnPort([](acPort port) { acIpDhcpRelease(port); });
    if (Stopped()) return;
    Print("Renewing IP\n");
    OnPort([](acPort port) { acIpDhcpRenew(port); });
    if (Stopped()) return;
    connected = Connected();
  }
  if (Stopped()) return;
  const acIpConfig config = Config();
  std::printf("IP Address: %d.%d.%d.%d (connectivity: %s)\n", config.address[0], config.address[1],
              config.address[2], config.address[3], connected ? "YES" : "NO");
  std::fflush(stdout);
}

}  // namespace

bool IsInterfaceId(const char* id) {
  static constexpr char kShape[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
  if (id == nullptr || std::strlen(id) != sizeof kShape - 1) return false;
  for (size_t i = 0; i < sizeof kShape - 1; ++i) {
    const bool hex = std::isxdigit(static_cast<unsigned char>(id[i])) != 0;
    if (kShape[i] == 'x' ? !hex : id[i] != kShape[i]) return false;
  }
  return true;
}

bool IsIpv4(const char* text) {
  in_addr a{};
  return text != nullptr && inet_pton(AF_INET, text, &a) == 1;
}

bool IsNameServerList(const char* text) {
  if (text == nullptr) return false;
  std::string item;
  for (const char* p = text;; ++p) {
    if (*p == '\0' || *p == ',' || *p == ' ') {
      if (!item.empty() && !IsIpv4(item.c_str())) return false;
      item.clear();
      if (*p == '\0') return true;
    } else {
      item += *p;
    }
  }
}

int ZX_SetNicTcpipAddr(const char* id, int dhcp, const char* address, const char* mask, const char* gateway,
                       const char* nameServer) {
  if (!IsInterfaceId(id)) return 0;
  if (dhcp == 0 && (!IsIpv4(address) || !IsIpv4(mask) || gateway == nullptr ||
                    (gateway[0] != '\0' && !IsIpv4(gateway))))
    return 0;
  if (nameServer == nullptr) nameServer = "";
  if (!IsNameServerList(nameServer)) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kTcpipInterfaces) + id).c_str(), 0, KEY_WRITE, &key) !=
      ERROR_SUCCESS)
    return 0;
  const DWORD enable = static_cast<DWORD>(dhcp);
  RegSetValueExA(key, "EnableDHCP", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable);
  if (dhcp != 0) {
    address = mask = kNoAddress;
    gateway = "";
  }
  SetMultiString(key, "IPAddress", address);
  SetMultiString(key, "SubnetMask", mask);
  SetMultiString(key, "DefaultGateway", gateway);
  RegSetValueExA(key, "NameServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(nameServer), DWORD(std::strlen(nameServer)));
  RegCloseKey(key);
  return NotifyDhcpClient(id, dhcp, address, mask);
}

int WaitForIpRenewal(DWORD milliseconds) {
  std::lock_guard<std::mutex> hold(g_Renewal.lock);
  if (!g_Renewal.done) return 1;
  if (WaitForSingleObject(g_Renewal.done, milliseconds) != WAIT_OBJECT_0) return 0;
  g_Renewal.thread.join();
  CloseHandle(g_Renewal.done);
  g_Renewal.done = nullptr;
  return 1;
}

void StopIpRenewal() {
  g_Renewal.stop = true;
  WaitForIpRenewal(INFINITE);
  g_Renewal.stop = false;
}

int ZX_ReNewIPAddress() {
  {
    std::lock_guard<std::mutex> hold(g_Renewal.lock);
    if (!g_Renewal.done) {
      g_Renewal.done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      if (!g_Renewal.done) return 1;
      HANDLE done = g_Renewal.done;
      // The worker takes part in the machine's clock before this thread
      // waits on it, so that virtual time cannot run past its first step.
      std::promise<void> joined;
      std::future<void> ready = joined.get_future();
      g_Renewal.thread = std::thread([done, &joined] {
        kernel::Clock::Get().Join();
        joined.set_value();
        RenewalSteps();
        SetEvent(done);
        kernel::Clock::Get().Leave();
      });
      ready.wait();
    }
  }
  return WaitForIpRenewal(kRenewalWaitMs) ? 0 : 1;
}

}  // namespace tamsolib
