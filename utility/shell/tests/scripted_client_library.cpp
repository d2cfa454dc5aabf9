// A scripted adapter library for Tamsoview's tests. It exports the client
// API functions the shell's tests need (OpenAPI, CloseAPI, the network
// list, the profiles with their adding and editing, joining and leaving,
// the current connection, the management choice), each
// answering what the test scripted and counting its calls, and the
// read-outs and setters the tests use. Built a second time without OpenAPI
// (SCRIPTED_WITHOUT_OPEN_API) for a library that cannot be opened, and a
// third time with the calls that act on the card and the store
// (SCRIPTED_WITH_JOINS: its own JoinNetwork, LeaveNetwork, AddProfile and
// EditProfile, the radio and the Orv_ calls), which write what they were
// asked into a log of their own (ScriptedTakeLog). Every other client API function is missing, so the
// program's defaults for them are what the tests see.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "adapterlib/client/client_api.h"

#define SCRIPTED_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Script {
  std::mutex lock;
  int openResult = kOpenApiOpened;
  std::string lastOpenName;
  std::vector<NetworkEntry> networks;
  std::vector<WirelessProfile> profiles;
  bool connected = false;
  NetworkEntry connection{};
  uint8_t trayAppActive = 1;
  int lastManagement = -1;
  uint8_t radio = 1;
  // The joining build's log of the calls that act on the card and the store.
  std::string joinsLog;
  // The profile calls in order, one line each, and the records they were
  // given (the last of each call).
  std::vector<std::string> log;
  WirelessProfile added{}, joined{}, left{}, editedNew{}, editedOld{};
};

[[maybe_unused]] std::string Line(const char* call, const WirelessProfile* p) {
  char text[160];
  std::snprintf(text, sizeof text, "%s %.33s auto=%d", call, p != nullptr ? p->szProfileName : "(null)",
                p != nullptr ? p->bAutoConnect : -1);
  return text;
}

Script& S() {
  static Script script;
  return script;
}

std::atomic<int> g_openCalls{0}, g_closeCalls{0}, g_findCalls{0}, g_freeNetworkCalls{0}, g_profileCalls{0},
    g_freeProfileCalls{0}, g_connectionCalls{0}, g_freeConnectionCalls{0}, g_managementCalls{0};
std::atomic<TamsoApiHandle*> g_closeHandle{nullptr};

// The library's own tables, valid until the next call, as the real one keeps them.
std::vector<NetworkEntry> g_networkTable;
std::vector<WirelessProfile> g_profileTable;
NetworkEntry g_connectionEntry;

}  // namespace

#ifndef SCRIPTED_WITHOUT_OPEN_API
SCRIPTED_EXPORT int OpenAPI(const char* adapterName) {
  g_openCalls++;
  std::lock_guard<std::mutex> guard(S().lock);
  S().lastOpenName = adapterName != nullptr ? adapterName : "";
  return S().openResult;
}
#endif

SCRIPTED_EXPORT int CloseAPI(TamsoApiHandle* handle) {
  g_closeCalls++;
  g_closeHandle = handle;
  return kCloseApiDone;
}

// As the real library: while no OpenAPI succeeded, the calls that need it
// open answer -1 and write nothing.
bool Opened() { return g_openCalls > 0 && S().openResult == kOpenApiOpened; }

SCRIPTED_EXPORT int FindNetworks(TamsoApiHandle, NetworkEntry** first) {
  g_findCalls++;
  std::lock_guard<std::mutex> guard(S().lock);
  if (!Opened()) return kApiNotOpened;
  g_networkTable = S().networks;
  for (size_t i = 0; i < g_networkTable.size(); ++i)
    g_networkTable[i].pNext = i + 1 < g_networkTable.size() ? &g_networkTable[i + 1] : nullptr;
  if (first != nullptr) *first = g_networkTable.empty() ? nullptr : g_networkTable.data();
  return static_cast<int>(g_networkTable.size());
}

SCRIPTED_EXPORT void FreeNetworkList(TamsoApiHandle, NetworkEntry*) { g_freeNetworkCalls++; }

SCRIPTED_EXPORT int GetProfiles(TamsoApiHandle, WirelessProfile** first) {
  g_profileCalls++;
  std::lock_guard<std::mutex> guard(S().lock);
  if (!Opened()) return kApiNotOpened;
  g_profileTable = S().profiles;
  for (size_t i = 0; i < g_profileTable.size(); ++i)
    g_profileTable[i].pNext = i + 1 < g_profileTable.size() ? &g_profileTable[i + 1] : nullptr;
  if (!g_profileTable.empty() && first != nullptr) *first = g_profileTable.data();
  return static_cast<int>(g_profileTable.size());
}

SCRIPTED_EXPORT void FreeProfiles(TamsoApiHandle, WirelessProfile*) { g_freeProfileCalls++; }

SCRIPTED_EXPORT int GetCurrentConnectionInfo(TamsoApiHandle, NetworkEntry** entry) {
  g_connectionCalls++;
  std::lock_guard<std::mutex> guard(S().lock);
  if (!Opened()) return kApiNotOpened;
  std::memset(&g_connectionEntry, 0, sizeof g_connectionEntry);
  if (S().connected) g_connectionEntry = S().connection;
  g_connectionEntry.pNext = nullptr;
  if (entry != nullptr) *entry = &g_connectionEntry;
  return S().connected ? 1 : kApiNotOpened;
}

#ifndef SCRIPTED_WITH_JOINS
// As the real library: AddProfile stores a copy unless the name (exact) is
// stored or 100 profiles are; EditProfile replaces the profile of the old
// record's name; JoinNetwork and LeaveNetwork are only recorded.
SCRIPTED_EXPORT int AddProfile(TamsoApiHandle, WirelessProfile* profile) {
  std::lock_guard<std::mutex> guard(S().lock);
  if (!Opened()) return kApiNotOpened;
  S().log.push_back(Line("AddProfile", profile));
  S().added = *profile;
  bool taken = S().profiles.size() >= 100;
  for (const WirelessProfile& p : S().profiles) taken = taken || std::strcmp(p.szProfileName, profile->szProfileName) == 0;
  if (!taken) S().profiles.push_back(*profile);
  return 1;
}

SCRIPTED_EXPORT int EditProfile(TamsoApiHandle, WirelessProfile* changed, WirelessProfile* old) {
  std::lock_guard<std::mutex> guard(S().lock);
  if (!Opened()) return kApiNotOpened;
  S().log.push_back(Line("EditProfile", changed) + " old " + Line("", old).substr(1));
  S().editedNew = *changed;
  S().editedOld = *old;
  for (WirelessProfile& p : S().profiles)
    if (std::strcmp(p.szProfileName, old->szProfileName) == 0) {
      p = *changed;
      break;
    }
  return 1;
}

SCRIPTED_EXPORT int JoinNetwork(TamsoApiHandle, WirelessProfile* profile) {
  std::lock_guard<std::mutex> guard(S().lock);
  if (!Opened()) return kApiNotOpened;
  S().log.push_back(Line("JoinNetwork", profile));
  S().joined = *profile;
  return 1;
}

SCRIPTED_EXPORT int LeaveNetwork(TamsoApiHandle, WirelessProfile* profile) {
  std::lock_guard<std::mutex> guard(S().lock);
  if (!Opened()) return kApiNotOpened;
  S().log.push_back(Line("LeaveNetwork", profile));
  S().left = *profile;
  return 1;
}
#endif

SCRIPTED_EXPORT void FreeCurrentConnection(TamsoApiHandle, NetworkEntry*) { g_freeConnectionCalls++; }

SCRIPTED_EXPORT int IsTrayAppActive(TamsoApiHandle, uint8_t* active) {
  std::lock_guard<std::mutex> guard(S().lock);
  if (active != nullptr) *active = Opened() ? S().trayAppActive : 1;
  return 1;
}

SCRIPTED_EXPORT int SetManagementApp(TamsoApiHandle, void* manage) {
  g_managementCalls++;
  std::lock_guard<std::mutex> guard(S().lock);
  S().lastManagement = manage != nullptr ? *static_cast<const uint8_t*>(manage) : -1;
  return 1;
}

#ifdef SCRIPTED_WITH_JOINS
namespace {
void Log(const std::string& line) {
  S().joinsLog += line;
  S().joinsLog += '\n';
}
}  // namespace

SCRIPTED_EXPORT int JoinNetwork(TamsoApiHandle, WirelessProfile* profile) {
  std::lock_guard<std::mutex> guard(S().lock);
  Log(std::string("JoinNetwork ") + (profile != nullptr ? profile->szProfileName : "-"));
  return 1;
}

SCRIPTED_EXPORT int LeaveNetwork(TamsoApiHandle, WirelessProfile* profile) {
  std::lock_guard<std::mutex> guard(S().lock);
  Log(std::string("LeaveNetwork ") + (profile != nullptr ? profile->szProfileName : "-"));
  return 1;
}

SCRIPTED_EXPORT int AddProfile(TamsoApiHandle, WirelessProfile* profile) {
  std::lock_guard<std::mutex> guard(S().lock);
  if (profile == nullptr) return 0;
  Log(std::string("AddProfile ") + profile->szProfileName);
  S().profiles.push_back(*profile);
  return 1;
}

// Replaces the stored profile of the old record's name with the new record.
SCRIPTED_EXPORT int EditProfile(TamsoApiHandle, WirelessProfile* updated, WirelessProfile* old) {
  std::lock_guard<std::mutex> guard(S().lock);
  if (updated == nullptr || old == nullptr) return 0;
  Log(std::string("EditProfile ") + old->szProfileName);
  for (WirelessProfile& p : S().profiles)
    if (std::strcmp(p.szProfileName, old->szProfileName) == 0) p = *updated;
  return 1;
}

SCRIPTED_EXPORT int IsRadioActive(TamsoApiHandle, uint8_t* active) {
  std::lock_guard<std::mutex> guard(S().lock);
  if (active != nullptr) *active = S().radio;
  return 1;
}

SCRIPTED_EXPORT int SetRadioActive(TamsoApiHandle, uint8_t* active) {
  std::lock_guard<std::mutex> guard(S().lock);
  if (active == nullptr) return 0;
  S().radio = *active;
  Log("SetRadioActive " + std::to_string(*active));
  return 1;
}

#define SCRIPTED_ORV(name)                                                \
  SCRIPTED_EXPORT int name(TamsoApiHandle* handle) {                      \
    std::lock_guard<std::mutex> guard(S().lock);                          \
    Log(std::string(#name) + (handle != nullptr ? " handle" : " null")); \
    return 0;                                                             \
  }
SCRIPTED_ORV(Orv_Disassociate)
SCRIPTED_ORV(Orv_GetNicGuid)
SCRIPTED_ORV(Orv_NicChangeStateToSleep)
SCRIPTED_ORV(Orv_NicChangeStateToWakeup)
#endif

// Read-outs and setters of the tests.
// The calls logged so far, one a line; the log is emptied.
SCRIPTED_EXPORT void ScriptedTakeLog(char* out, size_t size) {
  std::lock_guard<std::mutex> guard(S().lock);
  std::snprintf(out, size, "%s", S().joinsLog.c_str());
  S().joinsLog.clear();
}
SCRIPTED_EXPORT void ScriptedSetRadio(uint8_t on) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().radio = on;
}
// The stored profile at `index` into *out; false past the last.
SCRIPTED_EXPORT bool ScriptedProfileAt(int index, WirelessProfile* out) {
  std::lock_guard<std::mutex> guard(S().lock);
  if (index < 0 || index >= static_cast<int>(S().profiles.size())) return false;
  *out = S().profiles[index];
  return true;
}
SCRIPTED_EXPORT int ScriptedCloseCalls() { return g_closeCalls; }
SCRIPTED_EXPORT TamsoApiHandle* ScriptedCloseHandle() { return g_closeHandle; }
SCRIPTED_EXPORT int ScriptedOpenCalls() { return g_openCalls; }
SCRIPTED_EXPORT void ScriptedLastOpenName(char* out, size_t size) {
  std::lock_guard<std::mutex> guard(S().lock);
  std::snprintf(out, size, "%s", S().lastOpenName.c_str());
}
SCRIPTED_EXPORT void ScriptedSetOpenResult(int result) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().openResult = result;
}
SCRIPTED_EXPORT void ScriptedSetNetworks(const NetworkEntry* entries, int count) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().networks.assign(entries, entries + count);
}
SCRIPTED_EXPORT void ScriptedSetProfiles(const WirelessProfile* profiles, int count) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().profiles.assign(profiles, profiles + count);
}
// null: not connected.
SCRIPTED_EXPORT void ScriptedSetConnection(const NetworkEntry* connection) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().connected = connection != nullptr;
  if (connection != nullptr) S().connection = *connection;
}
// The port's authorisation the join notice asks about (0 none, 1 running,
// 2 authorised, 3 refused).
std::atomic<int> g_portAuthorisation{0};
SCRIPTED_EXPORT int ZX_GetPortAuthorisation() { return g_portAuthorisation; }
SCRIPTED_EXPORT void ScriptedSetPortAuthorisation(int state) { g_portAuthorisation = state; }
SCRIPTED_EXPORT void ScriptedSetTrayAppActive(uint8_t active) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().trayAppActive = active;
}
SCRIPTED_EXPORT int ScriptedLastManagement() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().lastManagement;
}
// The profile calls' log as lines joined by '\n'.
SCRIPTED_EXPORT void ScriptedCallLog(char* out, size_t size) {
  std::lock_guard<std::mutex> guard(S().lock);
  std::string text;
  for (const std::string& line : S().log) text += line + "\n";
  std::snprintf(out, size, "%s", text.c_str());
}
// The record of the last call of: 0 AddProfile, 1 JoinNetwork, 2
// LeaveNetwork, 3 EditProfile's new one, 4 its old one.
SCRIPTED_EXPORT void ScriptedRecord(int which, WirelessProfile* out) {
  std::lock_guard<std::mutex> guard(S().lock);
  const WirelessProfile* records[] = {&S().added, &S().joined, &S().left, &S().editedNew, &S().editedOld};
  if (which >= 0 && which < 5) *out = *records[which];
}
// The stored profiles' count.
SCRIPTED_EXPORT int ScriptedProfileCount() {
  std::lock_guard<std::mutex> guard(S().lock);
  return static_cast<int>(S().profiles.size());
}
// Calls of: 0 FindNetworks, 1 FreeNetworkList, 2 GetProfiles, 3 FreeProfiles,
// 4 GetCurrentConnectionInfo, 5 FreeCurrentConnection, 6 SetManagementApp.
SCRIPTED_EXPORT int ScriptedCalls(int which) {
  const std::atomic<int>* counts[] = {&g_findCalls,       &g_freeNetworkCalls,    &g_profileCalls,  &g_freeProfileCalls,
                                      &g_connectionCalls, &g_freeConnectionCalls, &g_managementCalls};
  return which >= 0 && which < 7 ? counts[which]->load() : -1;
}
SCRIPTED_EXPORT void ScriptedReset() {
  for (std::atomic<int>* c : {&g_openCalls, &g_closeCalls, &g_findCalls, &g_freeNetworkCalls, &g_profileCalls,
                              &g_freeProfileCalls, &g_connectionCalls, &g_freeConnectionCalls, &g_managementCalls})
    *c = 0;
  g_closeHandle = nullptr;
  g_portAuthorisation = 0;
  std::lock_guard<std::mutex> guard(S().lock);
  S().openResult = kOpenApiOpened;
  S().lastOpenName.clear();
  S().networks.clear();
  S().profiles.clear();
  S().connected = false;
  S().trayAppActive = 1;
  S().lastManagement = -1;
  S().radio = 1;
  S().joinsLog.clear();
  S().log.clear();
}
