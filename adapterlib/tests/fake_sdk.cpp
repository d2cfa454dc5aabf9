// The SDK test double.
#include "adapterlib/tests/fake_sdk.h"

#include "platform/kernel/clock/clock.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <map>

namespace fake_sdk {

Script script;
Record record;
namespace {
bool g_initialised = false;
// Holds copies, so changing script.ports later does not alter a port that is already attached.
std::map<acPort, Port> g_attached;
// Starts at 1 because 0 is what attach and detach write for "no port". Reset leaves it counting,
// so a handle from an earlier test does not match a new port.
acPort g_next = 1;
bool g_log[4], g_debug[17];
}  // namespace

// Takes no lock, so call it between runs, when no library thread is inside the double or waiting
// at the gate.
void Reset() {
  script = {};
  record = {};
  g_initialised = false;
  g_attached.clear();
}

int AttachedCount() { return int(g_attached.size()); }

namespace {
std::mutex g_gateLock;
std::condition_variable g_gateOpened;
}  // namespace

// The flag changes under the lock, so a waiter cannot check it, miss the notification and then
// sleep on.
void OpenConnectivityGate() {
  std::lock_guard<std::mutex> hold(g_gateLock);
  script.holdConnectivity = false;
  g_gateOpened.notify_all();
}

// The caller waits outside the clock, so virtual time goes on for others.
void WaitAtConnectivityGate() {
  std::unique_lock<std::mutex> hold(g_gateLock);
  // With the gate open the call returns here and never leaves the clock.
  if (!script.holdConnectivity) return;
  kernel::Clock::IdleScope idle;
  g_gateOpened.wait(hold, [] { return !script.holdConnectivity; });
}

}  // namespace fake_sdk

using namespace fake_sdk;

extern "C" {

int acInit(const acInitRecord*) {
  ++record.inits;
  // A scripted failure is still counted in inits but leaves the double uninitialised, so listing
  // ports then gives AC_ERR_NOT_INITIALIZED.
  if (script.initResult != AC_OK) return script.initResult;
  g_initialised = true;
  return AC_OK;
}
// Drops every attachment without counting a detach, so record.detaches shows only what the library
// detached itself.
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
// The mask keeps the index within the four slots: level 5 uses slot 1.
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

// An empty previous name starts the list. With ports A and B, "" gives A, A gives B, and B leads
// to index 2, which ends the list. A name that is not listed also ends it, because next was set to
// the size beforehand.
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

// Each try is counted, and the handle is zeroed first so that a failed attach leaves 0. With
// failAttaches at 2, two calls fail whatever the name, and the third looks the name up. Attaching
// one name twice gives two handles.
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
// The value is recorded before the scripted result is returned, so refused calls show up as well.
int acCcxRadioCfg(acPort, uint32_t* c) { return record.ccxCalls.push_back(*c), script.ccxResult; }
int acCcxGetRadioCfg(acPort, uint32_t* c) { return *c = 3, AC_OK; }
int acPortStop(acPort) { return ++record.stops, AC_OK; }
int acPortDisassociate(acPort) { return ++record.disassociates, AC_OK; }
// The caller's handle is cleared only when it was attached; a second detach with a stale copy is
// counted but gets AC_ERR_INVALID_PORT.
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
int acPortGetStatus(acPort, int* s) { return *s = script.portStatus, AC_OK; }

// The library's security worker sends its requests while the joining
// thread sends its own, as a real SDK allows: the record is kept under a lock.
namespace {
std::mutex g_requestLock;
}  // namespace

// A request on a port that is not attached is refused before it is recorded, so it uses up no
// scripted result or answer.
int acPortNdisRequest(acPort port, acNdisRequest* request) {
  std::lock_guard<std::mutex> hold(g_requestLock);
  if (!g_attached.count(port)) return AC_ERR_INVALID_PORT;
  record.requests.push_back(*request);
  const uint8_t* bytes = static_cast<const uint8_t*>(request->buffer);
  // The recorded request keeps only the caller's buffer pointer, so the bytes of a set (type 1)
  // are copied while that buffer is still valid.
  if (request->type == 1) record.setBuffers.emplace_back(bytes, bytes + request->length);
  auto answer = script.answers.find(request->oid);
  if (request->type == 0 && answer != script.answers.end() && !answer->second.empty()) {
    const std::vector<uint8_t>& a = answer->second.front();
    std::memcpy(request->buffer, a.data(), std::min<size_t>(a.size(), request->length));
    // The last answer is never removed: a list of A, B reads as A, B, B and so on.
    if (answer->second.size() > 1) answer->second.erase(answer->second.begin());
  }
  // This request is already in the record, so the size is its number counted from one: the third
  // request takes ndisResults[2]. Sets and queries share the count, and a query's buffer is filled
  // even when the result is an error.
  if (record.requests.size() <= script.ndisResults.size()) return script.ndisResults[record.requests.size() - 1];
  return AC_OK;
}

int acRsnPskDestroy(acCredential* c) { return record.link.push_back("destroy psk"), *c = 0, AC_OK; }
int acIdentityDestroy(acCredential* c) { return record.link.push_back("destroy identity"), *c = 0, AC_OK; }
int acPasswordDestroy(acCredential* c) { return record.link.push_back("destroy password"), *c = 0, AC_OK; }
int acCertDestroy(acCredential* c) { return record.link.push_back("destroy cert"), *c = 0, AC_OK; }
int acEapSIMDestroy(acCredential* c) { return record.link.push_back("destroy sim"), *c = 0, AC_OK; }

// One counter serves all kinds of credential, so handles differ across kinds. The first is 0x501,
// logged in decimal as 1281. Reset does not rewind it, so tests should not rely on fixed numbers.
acCredential g_nextCredential = 0x500;
// The SSID is built from its length, as it need not end in a nul; the phrase must.
int acRsnPskCreate(acCredential* psk, const char* phrase, const uint8_t* ssid, uint32_t n) {
  record.link.push_back(std::string("psk ") + phrase + " " + std::string(reinterpret_cast<const char*>(ssid), n));
  return *psk = ++g_nextCredential, AC_OK;
}
int acRsnBinPskCreate(acCredential* psk, const uint8_t*, uint32_t n) {
  record.link.push_back("binpsk " + std::to_string(n));
  return *psk = ++g_nextCredential, AC_OK;
}
int acIdentityCreate(acCredential* c, const char* text, uint32_t n) {
  record.link.push_back("identity " + std::string(text, n));
  return *c = ++g_nextCredential, AC_OK;
}
int acPasswordCreate(acCredential* c, const char* text, uint32_t n) {
  record.link.push_back("password " + std::string(text, n));
  return *c = ++g_nextCredential, AC_OK;
}
int acCertCreate(acCredential* c, const char* reference, int) {
  record.link.push_back(std::string("cert ") + reference);
  return *c = ++g_nextCredential, AC_OK;
}
// The thumbprint is logged as lower-case hex, and a null one as nothing. The caller gets "ref" and
// the kind, so passing that text on to acCertCreate shows as "cert ref1" for kind 1.
int acCertUrlWin32String(int kind, const uint8_t* thumbprint, uint32_t size, char* text, uint32_t capacity) {
  std::string hex;
  for (uint32_t i = 0; thumbprint && i < size; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", thumbprint[i]);
    hex += two;
  }
  record.link.push_back("certurl " + std::to_string(kind) + " " + hex);
  return std::snprintf(text, capacity, "ref%d", kind), AC_OK;
}
int acCredRsnPsk(acPort, acCredential psk) { return record.link.push_back("rsnpsk " + std::to_string(psk)), AC_OK; }
int acPortAuth(acPort) { return record.link.push_back("auth"), AC_OK; }
int acPortAssociate(acPort, const uint8_t* ssid, uint32_t n) {
  return record.link.push_back("associate " + std::string(reinterpret_cast<const char*>(ssid), n)), AC_OK;
}
int acIpDhcpRelease(acPort) { return record.link.push_back("release"), AC_OK; }
int acIpGetConfig(acPort, acIpConfig* config) { return record.link.push_back("config"), *config = script.ipConfig, AC_OK; }
// Waits at the gate before counting or logging, so a held call is not in the record yet. Earlier
// "connected?" lines give the position: answers 0, 1 read as 0, 1, 1, and an empty list reads as
// 0.
int acIpIsConnected(acPort, int* connected) {
  fake_sdk::WaitAtConnectivityGate();
  size_t asked = 0;
  for (const std::string& call : record.link) asked += call == "connected?";
  record.link.push_back("connected?");
  const std::vector<int>& answers = script.connectivity;
  *connected = answers.empty() ? 0 : answers[asked < answers.size() ? asked : answers.size() - 1];
  return AC_OK;
}
int acIpDhcpRenew(acPort) { return record.link.push_back("renew"), AC_OK; }

}  // extern "C"

namespace {
std::string N(long v) { return std::to_string(v); }
void Log(const std::string& call) { record.cred.push_back(call); }
}  // namespace

extern "C" {

// Logs first, so the count includes this call and the index is one less. With a single scripted
// result, the first completion gets it and the second gets AC_OK.
int acCredComplete(acPort, uint32_t id) {
  Log("complete " + N(id));
  const size_t completes = [] {
    size_t n = 0;
    for (const std::string& c : record.cred) n += c.rfind("complete", 0) == 0;
    return n;
  }();
  return completes <= script.completeResults.size() ? script.completeResults[completes - 1] : AC_OK;
}
int acCredDeferred(acPort, uint32_t id) { return Log("deferred " + N(id)), AC_OK; }
int acCredSessionStart(acPort, uint32_t id, int start) { return Log("session " + N(id) + " " + N(start)), AC_OK; }
int acCredIdentity(acPort, uint32_t id, acCredential c) { return Log("identity " + N(id) + " h=" + N(long(c))), AC_OK; }
int acCredMachineIdentity(acPort, uint32_t id, acCredential c) {
  return Log("machine " + N(id) + " h=" + N(long(c))), AC_OK;
}
int acCredPassword(acPort, uint32_t id, acCredential c) { return Log("password " + N(id) + " h=" + N(long(c))), AC_OK; }
int acCredUserCert(acPort, uint32_t id, acCredential c) { return Log("cert " + N(id) + " h=" + N(long(c))), AC_OK; }
int acCredEapSIM(acPort, uint32_t id, acCredential c) { return Log("sim " + N(id) + " h=" + N(long(c))), AC_OK; }
int acCredGetEapMethod(acPort, uint32_t, int32_t* method, int) {
  method[0] = script.proposal[0];
  method[1] = script.proposal[1];
  return AC_OK;
}
int acCredGetEapFASTMode(acPort, uint32_t, int* mode) { return *mode = script.fastMode, AC_OK; }
// Logs the first pair and the count only, so the caller must pass at least one pair.
int acCredEapMethods(acPort, uint32_t id, const int32_t* pairs, int count) {
  return Log("methods " + N(id) + " " + N(pairs[0]) + "," + N(pairs[1]) + " x" + N(count)), AC_OK;
}
// Writes no closing nul and leaves the length as it was, so the caller has to bound the text
// itself.
int acCredGetEapNotification(acPort, uint32_t, char* text, uint32_t* length) {
  std::memset(text, 'n', *length);  // a text that fills the whole buffer
  return AC_OK;
}
int acCredGetEapSIMAltIdentity(acPort, uint32_t, char* text, uint32_t*) { return text[0] = 0, AC_OK; }
int acCredGetEapFASTAID(acPort, uint32_t, uint8_t* aid, uint32_t* length) {
  *length = 2;
  aid[0] = 0xAB;
  aid[1] = 0x01;
  return AC_OK;
}
// A null list is logged apart from an empty one: "pac 7 null" against "pac 7". Types 1 and 2 give
// "pac 7 1 2". A null list must come with a count of 0.
int acCredEapFASTPacTypes(acPort, uint32_t id, const int* types, int count) {
  std::string list;
  for (int i = 0; i < count; ++i) list += " " + N(types[i]);
  return Log("pac " + N(id) + (types ? "" : " null") + list), AC_OK;
}
int acCredEapTTLSTunnelMethod(acPort, uint32_t id, int method) { return Log("ttls " + N(id) + " " + N(method)), AC_OK; }
int acCredServerVerifyChain(acPort, uint32_t, int* passed) { return Log("chain"), *passed = script.chainPasses, AC_OK; }
int acCredServerVerifyCA(acPort, uint32_t, const char* ca, int* passed) {
  return Log(std::string("ca ") + ca), *passed = script.caPasses, AC_OK;
}
// Counts earlier tries before logging its own, so the first try takes domainPasses[0]. With 0, 1
// scripted, the second try passes and a third fails.
int acCredServerVerifyDomain(acPort, uint32_t, int field, const char*, int, int* passed) {
  size_t tries = 0;
  for (const std::string& c : record.cred) tries += c.rfind("domain", 0) == 0;
  Log("domain " + N(field));
  *passed = tries < script.domainPasses.size() ? script.domainPasses[tries] : 0;
  return AC_OK;
}
int acCredServerVerifyField(acPort, uint32_t, int field, const char*, int, int* passed) {
  return Log("field " + N(field)), *passed = script.fieldPasses, AC_OK;
}
// A scripted read error goes before any lookup. An index past the last value gives
// AC_ERR_NOT_FOUND, which lets a caller read values until they run out.
int acCredServerGetField(acPort, uint32_t, int field, int index, char* text, uint32_t* length) {
  if (script.fieldReadError) return script.fieldReadError;
  auto it = script.serverFields.find(field);
  if (it == script.serverFields.end() || size_t(index) >= it->second.size()) return AC_ERR_NOT_FOUND;
  std::snprintf(text, *length, "%s", it->second[size_t(index)].c_str());
  return AC_OK;
}
int acCredServerVerified(acPort, uint32_t id, int verdict) { return Log("verdict " + N(id) + " " + N(verdict)), AC_OK; }

}  // extern "C"
