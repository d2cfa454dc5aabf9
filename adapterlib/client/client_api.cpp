// OpenAPI and CloseAPI, the first-run hand-over and the small calls.
//
// Mended against the plain reading of the calls:
// - the security record is cleared when allocated, and a second OpenAPI
//   frees the first one's;
// - Orv_GetNicGuid checks that there is a port entry, copies at most the
//   identifier's own length into the library's storage and writes
//   "TamsolibCard" with its terminator; the wake-up call terminates what it
//   reads, so no comparison runs past the text;
// - CloseAPI's wait ends after 3000 rounds or 3 s on the clock, whichever
//   comes first (a 1 ms wait can last a whole timer tick);
// - CloseAPI waits only when the library was open: the events it waits on
//   are signalled only by a successful OpenAPI, so without one the wait
//   would only run out its bound, and the caller's exit with it;
// - CloseAPI stops the security worker and waits for it before the
//   session closes;
// - on the 9x family, where the utility names the card by its driver
//   instance (the last four characters of its driver key) and not by its
//   interface identifier, OpenAPI also takes the first listed adapter of
//   that driver instance when no interface identifier matches, so that the
//   card opens there at all.
#include "adapterlib/client/client_api_calls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adapterlib/adapter/adapter_exports.h"
#include "adapterlib/client/client_api_seams.h"
#include "adapterlib/client/client_api_state.h"
#include "adapterlib/client/join.h"
#include "adapterlib/adapter/windows_version.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/kernel/clock/clock.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/system/system_version.h"

namespace tamsolib {

ClientApiState g_ClientApi;

HANDLE ClientApiEvent(int index) {
  static HANDLE* events = [] {
    static HANDLE made[kClientApiEvents];
    for (HANDLE& e : made) e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return made;
  }();
  return events[index];
}

namespace {

constexpr int kCloseWaitRounds = 3000;
constexpr uint64_t kCloseWaitLimitNs = 3'000'000'000ull;

bool NineXFamily() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

bool XpOrLater() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return false;
  return info.dwMajorVersion > 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion > 0);
}

// The installer's "IsFirstTime": "1" hands the adapter from the wireless
// configuration service to the utility; a value that was read is deleted.
void FirstRunHandOver() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  char text[2] = {};
  DWORD size = sizeof text;
  bool handOver = false;
  if (RegQueryValueExA(key, "IsFirstTime", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS) {
    if (size > 0 && text[0] == '1' && (size == 1 || text[1] == '\0')) {
      RegSetValueExA(key, "IsFirstTime", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2);
      handOver = true;
    }
    RegDeleteValueA(key, "IsFirstTime");
  }
  RegCloseKey(key);
  if (handOver) ZX_EnableZeroConfig(0);
}

}  // namespace

int OpenAPI(const char* adapterName) {
  char name[64], servicePack[128];
  int code = 0;
  GetWindowsVersion(name, &code, servicePack);
  g_ClientApi.osCode = code;
  g_ClientApi.xpOrLater = XpOrLater();

  if (!adapterName) return kOpenApiFailed;
  static AdapterList list;
  ZX_GetAdapterList(&list, 0);
  int match = -1;
  for (uint32_t i = 0; i < list.count && match < 0; ++i)
    if (std::strncmp(list.instanceIds[i], adapterName, sizeof list.instanceIds[i]) == 0 &&
        std::strlen(adapterName) < sizeof list.instanceIds[i])
      match = static_cast<int>(i);
  if (match < 0 && NineXFamily())
    for (uint32_t i = 0; i < list.count && match < 0; ++i)
      if (ListedDriverInstance(static_cast<int>(i))[0] != '\0' &&
          std::strcmp(ListedDriverInstance(static_cast<int>(i)), adapterName) == 0)
        match = static_cast<int>(i);
  if (match < 0) return kOpenApiFailed;
  ZX_SetDefaultAdapterIndex(match);
  if (ZX_Initialize(0) == 0) return kOpenApiFailed;

  std::free(g_ClientApi.security);
  g_ClientApi.security = static_cast<SecurityState*>(std::calloc(1, sizeof(SecurityState)));
  for (int i = 0; i < kClientApiEvents; ++i) SetEvent(ClientApiEvent(i));
  g_ClientApi.opened = true;
  FirstRunHandOver();
  return kOpenApiOpened;
}

int CloseAPI(TamsoApiHandle* handle) {
  (void)handle;
  if (g_ClientApi.opened.exchange(false)) {
    Sleep(100);
    const HANDLE waited[3] = {ClientApiEvent(1), ClientApiEvent(2), ClientApiEvent(3)};
    const uint64_t limit = kernel::Clock::Get().Now() + kCloseWaitLimitNs;
    for (int round = 0; round < kCloseWaitRounds; ++round) {
      if (WaitForMultipleObjects(3, waited, TRUE, 1) != WAIT_TIMEOUT) break;
      if (afx::IsGuiThread()) afx::PumpUntil([] { return true; }, 0);
      if (kernel::Clock::Get().Now() >= limit) break;
    }
  }
  // The security worker ends before its record and the session go.
  StopSecurityWorker();
  std::free(g_ClientApi.security);
  g_ClientApi.security = nullptr;
  ZX_Stop();
  return kCloseApiDone;
}

int IsRadioActive(TamsoApiHandle, uint8_t* active) {
  if (!g_ClientApi.opened) return kApiNotOpened;
  *active = ZX_GetIsRadioOff() == 0 ? 1 : 0;
  return 1;
}

int SetRadioActive(TamsoApiHandle, uint8_t* active) {
  if (!g_ClientApi.opened) return kApiNotOpened;
  ZX_SetRadioOff(*active != 0 ? 0 : 1);
  return 1;
}

int GetRevInfo(TamsoApiHandle, RevisionInfo* info) {
  if (!g_ClientApi.opened) return kApiNotOpened;
  uint32_t packed = 0, major = 0, minor = 0, build = 0, revision = 0;
  ZX_GetStatusDriverFileInfo(&packed, &major, &minor, &build, &revision);
  info->dwDriverVersion = packed;
  info->dwVersion2 = 0x01000000;
  info->dwVersion3 = 0x01000000;
  return 1;
}

int IsTrayAppActive(TamsoApiHandle, uint8_t* active) {
  *active = (!g_ClientApi.opened || ZX_IsXPConfig() == 0) ? 1 : 0;
  return 1;
}

int SetManagementApp(TamsoApiHandle, void* manage) {
  if (!g_ClientApi.opened) return kApiNotOpened;
  ZX_EnableZeroConfig(*static_cast<const uint8_t*>(manage) != 0 ? 0 : 1);
  return 1;
}

int Orv_Disassociate(TamsoApiHandle*) {
  if (!g_ClientApi.opened) return kApiNotOpened;
  ZX_Disassociate();
  return 0;
}

int Orv_GetNicGuid(TamsoApiHandle*) {
  if (!g_ClientApi.opened) return kApiNotOpened;
  const SdkPortListEntry* entry = ZX_GetNicGuid();
  if (!entry) return 0;
  constexpr size_t kGuidText = 38;  // a GUID in braces
  const size_t length = strnlen(entry->symbolicName, kGuidText);
  std::memset(g_ClientApi.savedNicId, 0, sizeof g_ClientApi.savedNicId);
  std::memcpy(g_ClientApi.savedNicId, entry->symbolicName, length);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return 0;
  RegSetValueExA(key, "TamsolibCard", 0, REG_SZ, reinterpret_cast<const BYTE*>(g_ClientApi.savedNicId),
                 static_cast<DWORD>(length + 1));
  RegCloseKey(key);
  return 0;
}

int Orv_NicChangeStateToSleep(TamsoApiHandle*) {
  if (g_ClientApi.savedNicId[0] != '\0') ZX_NicChangeState(g_ClientApi.savedNicId, 0);
  return 0;
}

int Orv_NicChangeStateToWakeup(TamsoApiHandle*) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  char id[261] = {};
  DWORD size = 260;
  const bool read = RegQueryValueExA(key, "TamsolibCard", nullptr, nullptr, reinterpret_cast<BYTE*>(id), &size) ==
                    ERROR_SUCCESS;
  RegCloseKey(key);
  if (read) ZX_NicChangeState(id, 1);
  return 0;
}

}  // namespace tamsolib
