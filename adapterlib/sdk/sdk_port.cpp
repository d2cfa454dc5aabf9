// Attaching and detaching the SDK port of the selected adapter, and the
// list of attached port records.
//
// A record is freed when its port is detached (or when its attach fails),
// so repeated attach attempts leave nothing behind; the list and every
// record are touched only under g_SdkPortLock, which the SDK's callbacks
// take too, and a callback checks that its record is still listed.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adapterlib/sdk/sdk_glue.h"

namespace tamsolib {
namespace {

SdkPort* g_ports = nullptr;

void Unlink(SdkPort* record) {
  for (SdkPort** link = &g_ports; *link; link = &(*link)->next) {
    if (*link == record) {
      *link = record->next;
      return;
    }
  }
}

void PrintFailure(const char* function, int result) {
  if (result != AC_OK && result != AC_ERR_PENDING) SdkPrint("FAILURE: %s()=%s\n", function, acErrorString(result));
}

void PrintAttributes(const acPortAttr& a) {
  SdkPrint("      name: %s\n", a.friendlyName);
  SdkPrint("   symname: %s\n", a.symbolicName);
  SdkPrint("  instance: %u\n", unsigned(a.instance));
  SdkPrint("       mtu: %u\n", unsigned(a.mtu));
  SdkPrint("  wireless: %u\n", unsigned(a.wireless));
  SdkPrint("       mac: %02x:%02x:%02x:%02x:%02x:%02x\n", a.macAddress[0], a.macAddress[1], a.macAddress[2],
           a.macAddress[3], a.macAddress[4], a.macAddress[5]);
  SdkPrint("    cipher:%s%s%s\n", a.cipherCaps & 1 ? " WEP" : "", a.cipherCaps & 2 ? " TKIP" : "",
           a.cipherCaps & 4 ? " AES" : "");
  SdkPrint("       ccx: version %u%s%s\n", unsigned(a.ccxVersion), a.ccxCaps & 1 ? " CMIC" : "",
           a.ccxCaps & 2 ? " CKIP" : "");
}

}  // namespace

bool IsListedSdkPort(const void* record) {
  for (SdkPort* p = g_ports; p; p = p->next)
    if (p == record) return true;
  return false;
}

bool AttachSdkPort(SdkPort** out, acPortEventCallback portEvent, acCredCallback credential) {
  if (!out) return false;
  *out = nullptr;
  std::lock_guard<std::recursive_mutex> hold(g_SdkPortLock);
  // No record for a port that is not there.
  if (!g_SelectedPortName) return false;
  auto* record = static_cast<SdkPort*>(std::calloc(1, sizeof(SdkPort)));
  if (!record) {
    SdkPrint("WARNING: can't malloc port\n");
    return false;
  }
  record->inUse = 1;
  record->security.pacTypeChoice = -1;
  record->callbacks = {record, portEvent, credential};
  record->next = g_ports;
  g_ports = record;

  char name[AC_PORT_NAME_SIZE] = {};
  std::snprintf(name, sizeof name, "%s", g_SelectedPortName);
  int result = acPortAttach(&record->portHandle, name, &record->callbacks);
  // A refused attach leaves no handle to ask for attributes.
  if (result == AC_OK) result = acPortGetAttr(record->portHandle, &record->attributes);
  bool attached = result == AC_OK;
  if (attached) PrintAttributes(record->attributes);

  if (attached && record->attributes.ccxVersion > 0 && record->attributes.ccxCaps != 0) {
    record->attributes.ccxRadioCfg = 7;
    const int ccx = acCcxRadioCfg(record->portHandle, &record->attributes.ccxRadioCfg);
    if (ccx == AC_ERR_UNKNOWN_CONFIG) {
      const int read = acCcxGetRadioCfg(record->portHandle, &record->attributes.ccxRadioCfg);
      if (read != AC_OK && read != AC_ERR_UNKNOWN_CONFIG) {
        PrintFailure("acCcxGetRadioCfg", read);
        attached = false;
      }
    } else if (ccx == AC_ERR_NOT_SUPPORTED) {
      record->attributes.ccxRadioCfg = 0;
    } else if (ccx != AC_OK) {
      // The radio configuration was refused. A configuration the SDK took
      // (0) is a success like the two answers above.
      PrintFailure("acCcxRadioCfg", ccx);
      attached = false;
    }
  }

  if (!attached) {
    if (record->portHandle) acPortDetach(&record->portHandle);
    SdkPrint("ERROR: port %p is invalid\n", static_cast<void*>(record));
    Unlink(record);
    std::free(record);
    return false;
  }
  *out = record;
  return true;
}

bool DetachSdkPort(SdkPort** port) {
  if (!port) return false;
  std::lock_guard<std::recursive_mutex> hold(g_SdkPortLock);
  SdkPort* record = *port;
  if (!record) return true;
  *port = nullptr;
  if (acPortDetach(&record->portHandle) == AC_OK) SdkPrint("Detached: \"%s\"\n\n", record->attributes.friendlyName);
  pmWzcEnable(record);
  std::memset(&record->attributes, 0, offsetof(acPortAttr, wzcEnabled));
  Unlink(record);
  std::free(record);
  return true;
}

void pmWzcEnable(SdkPort* port) {
  if (!port) return;
  if (port->attributes.wzcEnabled) {
    if (acWzcEnable(&port->attributes, 1) == AC_OK)
      SdkPrint("Succeeded to  re-enable WZC\n");
    else
      SdkPrint("Failed re-enable WZC\n");
  } else {
    SdkPrint("pmWzcEnable: WZC was not enabled. NOOP\n");
  }
}

void DestroySdkCredentials(SdkPort* port) {
  if (!port) return;
  std::lock_guard<std::recursive_mutex> hold(g_SdkPortLock);
  SdkSecurityBlock& s = port->security;
  if (s.pskObject) acRsnPskDestroy(&s.pskObject);
  if (s.identity) acIdentityDestroy(&s.identity);
  if (s.secondIdentity) acIdentityDestroy(&s.secondIdentity);
  if (s.machineIdentity) acIdentityDestroy(&s.machineIdentity);
  if (s.password) acPasswordDestroy(&s.password);
  if (s.userCertificate) acCertDestroy(&s.userCertificate);
  if (s.simCredential) acEapSIMDestroy(&s.simCredential);
  std::memset(&s, 0, sizeof s);
  s.pacTypeChoice = -1;
}

}  // namespace tamsolib
