// The SDK test double.
#include "adapterlib/tests/fake_sdk.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace fake_sdk {

Script script;
Record record;
namespace {
bool g_initialised = false;
std::map<acPort, Port> g_attached;
acPort g_next = 1;
bool g_log[4], g_debug[17];
}  // namespace

void Reset() {
  script = {};
  record = {};
  g_initialised = false;
  g_attached.clear();
}

int AttachedCount() { return int(g_attached.size()); }

}  // namespace fake_sdk

using namespace fake_sdk;

extern "C" {

int acInit(const acInitRecord*) {
  ++record.inits;
  if (script.initResult != AC_OK) return script.initResult;
  g_initialised = true;
  return AC_OK;
}
int acExit(void) {
  ++record.exits;
  g_initialised = false;
  g_attached.clear();
  return AC_OK;
}
int ac8021xInit(void) { return AC_OK; }
int acRsnInit(void) { return AC_OK; }
int acEapInitAll(void) { return AC_OK; }
int acSmartCardInit(void) { return AC_OK; }
int acDebugSet(acDebugCallback) { return AC_OK; }
int acLogSet(acLogCallback) { return AC_OK; }
int acLogEnable(int level, int enable) { return g_log[level & 3] = enable, AC_OK; }
int acLogIsEnabled(int level, int* enabled) { return *enabled = g_log[level & 3], AC_OK; }
const char* acLogLevelString(int) { return "AC_LOG_X"; }
int acDebugEnable(int c, int enable) { return g_debug[c % 17] = enable, AC_OK; }
int acDebugIsEnabled(int c, int* enabled) { return *enabled = g_debug[c % 17], AC_OK; }
const char* acDebugLevelString(int) { return "AC_DBG_X"; }
int acVersion(acVersionRecord* v) { return *v = {}, AC_OK; }
int acDriverVersion(acDriverVersionRecord* v) { return *v = {}, AC_OK; }
const char* acEventString(int) { return "AC_EVENT_X"; }
const char* acErrorString(int) { return "AC_ERR_X"; }
const char* acPortLinkStateString(int) { return "AC_PORT_LINK_STATE_X"; }
const char* acPortAuthModeString(int) { return "AC_PORT_AUTH_MODE_X"; }
const char* acPortStateString(int) { return "AC_PORT_STATE_X"; }
const char* acPortStatusString(int) { return "AC_PORT_STATUS_X"; }

int acGetNextPortSymName(const char* previous, char* name, size_t size) {
  if (!g_initialised) return AC_ERR_NOT_INITIALIZED;
  size_t next = 0;
  if (*previous) {
    next = script.ports.size();
    for (size_t i = 0; i < script.ports.size(); ++i)
      if (script.ports[i].name == previous) next = i + 1;
  }
  if (next >= script.ports.size()) return AC_ERR_NO_MORE_PORTS;
  std::snprintf(name, size, "%s", script.ports[next].name.c_str());
  return AC_OK;
}
int acGetPortInfo(const char*, acPortInfo* info) { return *info = {}, AC_OK; }

int acPortAttach(acPort* port, const char* name, acPortContext*) {
  ++record.attaches;
  *port = 0;
  if (script.failAttaches > 0) {
    --script.failAttaches;
    return AC_ERR_NO_SUCH_PORT;
  }
  for (const Port& p : script.ports) {
    if (p.name != name) continue;
    *port = g_next++;
    g_attached[*port] = p;
    return AC_OK;
  }
  return AC_ERR_NO_SUCH_PORT;
}
int acPortGetAttr(acPort port, acPortAttr* a) {
  auto it = g_attached.find(port);
  if (it == g_attached.end()) return AC_ERR_INVALID_PORT;
  std::memset(a, 0, sizeof *a);
  std::snprintf(a->symbolicName, sizeof a->symbolicName, "%s", it->second.name.c_str());
  std::memcpy(a->macAddress, it->second.mac, 6);
  a->ccxVersion = it->second.ccxVersion;
  a->ccxCaps = it->second.ccxCaps;
  return AC_OK;
}
int acCcxRadioCfg(acPort, uint32_t* c) { return record.ccxCalls.push_back(*c), script.ccxResult; }
int acCcxGetRadioCfg(acPort, uint32_t* c) { return *c = 3, AC_OK; }
int acPortStop(acPort) { return ++record.stops, AC_OK; }
int acPortDetach(acPort* port) {
  ++record.detaches;
  if (g_attached.erase(*port) == 0) return AC_ERR_INVALID_PORT;
  *port = 0;
  return AC_OK;
}
int acWzcEnable(acPortAttr*, int) { return AC_OK; }
int ac8021xGetStats(acPort, ac8021xStats* s) { return *s = {}, AC_OK; }
int acPortGetLinkState(acPort, int* s, int* m) { return *s = 1, *m = 0, AC_OK; }
int acPortGetState(acPort, int* s) { return *s = 1, AC_OK; }
int acPortGetStatus(acPort, int* s) { return *s = 0, AC_OK; }

int acPortNdisRequest(acPort port, acNdisRequest* request) {
  if (!g_attached.count(port)) return AC_ERR_INVALID_PORT;
  record.requests.push_back(*request);
  if (record.requests.size() <= script.ndisResults.size()) return script.ndisResults[record.requests.size() - 1];
  return AC_OK;
}

int acRsnPskDestroy(acCredential* c) { return *c = 0, AC_OK; }
int acIdentityDestroy(acCredential* c) { return *c = 0, AC_OK; }
int acPasswordDestroy(acCredential* c) { return *c = 0, AC_OK; }
int acCertDestroy(acCredential* c) { return *c = 0, AC_OK; }
int acEapSIMDestroy(acCredential* c) { return *c = 0, AC_OK; }

}  // extern "C"
