// The adapter list, the default index, the initialisation with its
// presence checks, the stop and the presence check.
//
// Mended: an initialisation that fails its last presence check closes the
// session it opened, so that a failed open leaves no unit of the session
// semaphore taken and no packet driver loaded behind it.
#include "adapterlib/adapter/adapter_exports.h"

#include <cstdio>
#include <cstring>

#include "adapterlib/adapter/adapter_enumeration.h"
#include "adapterlib/client/client_api_seams.h"
#include "adapterlib/settings/driver_parameter.h"
#include "adapterlib/driver/driver_session.h"
#include "adapterlib/settings/ip_settings.h"
#include "adapterlib/driver/oid_request.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/win32/objects/kernel_objects.h"

namespace tamsolib {
namespace {

char g_ListedDriverVersions[kAdapterListMax][50] = {};
char g_ListedDriverInstances[kAdapterListMax][8] = {};
// The driver file name ZX_SetDriverFileName keeps; cleared at each open.
char g_DriverFileName[260] = {};

constexpr int kPresenceChecks = 5;

// The selection (the dialog when it must ask), then the session and the
// parameter table; false when nothing was chosen.
bool SelectAndOpen(int flag) {
  CAdapterSelectDlg dialog(flag != 0);
  if (dialog.DoModal() != 1) return false;
  OpenDriverSession(0);
  BuildDriverParameterTable();
  g_DriverFileName[0] = '\0';
  return true;
}

bool ReadAddress(uint8_t out[6]) {
  uint8_t buffer[6] = {};
  SdkRequestOid(0, OID_802_3_CURRENT_ADDRESS, buffer, sizeof buffer);
  std::memcpy(out, buffer, 6);
  static constexpr uint8_t kZero[6] = {};
  return std::memcmp(buffer, kZero, 6) != 0;
}

}  // namespace

void ZX_SetDriverFileName(const char* name) {
  std::snprintf(g_DriverFileName, sizeof g_DriverFileName, "%s", name ? name : "");
}

const char* DriverFileName() { return g_DriverFileName; }

const char* ListedDriverVersion(int index) {
  if (index < 0 || index >= kAdapterListMax) return "";
  return g_ListedDriverVersions[index];
}

const char* ListedDriverInstance(int index) {
  if (index < 0 || index >= kAdapterListMax) return "";
  return g_ListedDriverInstances[index];
}

void ZX_GetAdapterList(AdapterList* list, int flag) {
  if (!list) return;
  std::memset(list, 0, sizeof *list);
  std::memset(g_ListedDriverVersions, 0, sizeof g_ListedDriverVersions);
  std::memset(g_ListedDriverInstances, 0, sizeof g_ListedDriverInstances);
  CAdapterSelectDlg dialog(flag != 0);
  const int found = dialog.EnumerateAdapters();
  const int count = found < kAdapterListMax ? found : kAdapterListMax;
  for (int i = 0; i < count; ++i) {
    const AdapterRecord& r = dialog.Record(i);
    std::snprintf(list->descriptions[i], sizeof list->descriptions[i], "%s", r.description);
    std::snprintf(list->instanceIds[i], sizeof list->instanceIds[i], "%s", r.interfaceId);
    std::snprintf(g_ListedDriverVersions[i], sizeof g_ListedDriverVersions[i], "%s", r.driverVersion);
    const size_t keyLength = strnlen(r.driverKey, sizeof r.driverKey);
    if (keyLength >= 4)
      std::snprintf(g_ListedDriverInstances[i], sizeof g_ListedDriverInstances[i], "%s", r.driverKey + keyLength - 4);
  }
  list->count = static_cast<uint32_t>(count);
}

int ZX_SetDefaultAdapterIndex(int index) {
  g_DefaultAdapterIndex = index;
  return index;
}

int ZX_IsUnplug() {
  uint8_t address[6] = {};
  bool read = false;
  for (int i = 0; i < 3 && !read; ++i) {
    if (i > 0) Sleep(100);
    read = ReadAddress(address);
  }
  if (!read) return 1;
  if (std::memcmp(address, g_DriverSession.macAddress, 6) == 0) return 0;
  for (int i = 0; i < 2; ++i) {
    ReadAddress(address);
    if (std::memcmp(address, g_DriverSession.macAddress, 6) == 0) return 0;
  }
  return 1;
}

int ZX_Initialize(int flag) {
  if (!SelectAndOpen(flag)) return 0;
  for (int check = 1; check <= kPresenceChecks; ++check) {
    if (ZX_IsUnplug() == 0) return 1;
    Sleep(100);
    ZX_Stop();
    Sleep(100);
    if (!SelectAndOpen(flag)) return 0;
  }
  ZX_Stop();
  return 0;
}

void ZX_Stop() {
  // The renewal worker takes no step on a closing session.
  StopIpRenewal();
  CloseDriverSession(0);
}

const SdkPortListEntry* ZX_GetNicGuid() { return ForwardGetPortEntry(); }

}  // namespace tamsolib
