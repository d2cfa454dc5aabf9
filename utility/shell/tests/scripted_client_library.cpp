// A scripted adapter library for Tamsoview's tests. It exports the client
// API functions the shell's tests need (OpenAPI, CloseAPI, the network
// list, the profiles, the current connection, the management choice), each
// answering what the test scripted and counting its calls, and the
// read-outs and setters the tests use. Built a second time without OpenAPI
// (SCRIPTED_WITHOUT_OPEN_API) for a library that cannot be opened. Every
// other client API function is missing, so the program's defaults for
// them are what the tests see.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "adapterlib/client_api.h"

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
};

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

SCRIPTED_EXPORT int FindNetworks(TamsoApiHandle, NetworkEntry** first) {
  g_findCalls++;
  std::lock_guard<std::mutex> guard(S().lock);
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
  std::memset(&g_connectionEntry, 0, sizeof g_connectionEntry);
  if (S().connected) g_connectionEntry = S().connection;
  g_connectionEntry.pNext = nullptr;
  if (entry != nullptr) *entry = &g_connectionEntry;
  return S().connected ? 1 : kApiNotOpened;
}

SCRIPTED_EXPORT void FreeCurrentConnection(TamsoApiHandle, NetworkEntry*) { g_freeConnectionCalls++; }

SCRIPTED_EXPORT int IsTrayAppActive(TamsoApiHandle, uint8_t* active) {
  std::lock_guard<std::mutex> guard(S().lock);
  if (active != nullptr) *active = S().trayAppActive;
  return 1;
}

SCRIPTED_EXPORT int SetManagementApp(TamsoApiHandle, void* manage) {
  g_managementCalls++;
  std::lock_guard<std::mutex> guard(S().lock);
  S().lastManagement = manage != nullptr ? *static_cast<const uint8_t*>(manage) : -1;
  return 1;
}

// Read-outs and setters of the tests.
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
SCRIPTED_EXPORT void ScriptedSetTrayAppActive(uint8_t active) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().trayAppActive = active;
}
SCRIPTED_EXPORT int ScriptedLastManagement() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().lastManagement;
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
  std::lock_guard<std::mutex> guard(S().lock);
  S().openResult = kOpenApiOpened;
  S().lastOpenName.clear();
  S().networks.clear();
  S().profiles.clear();
  S().connected = false;
  S().trayAppActive = 1;
  S().lastManagement = -1;
}
