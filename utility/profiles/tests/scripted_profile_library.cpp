// A scripted adapter library for the profile pages' tests. It keeps a
// profile store as the real library does (AddProfile refuses a stored name
// and a 101st profile, EditProfile and RemoveProfileList find profiles by
// exact name), answers the network list and the current connection the
// test scripted, and writes each call that changes something (AddProfile,
// EditProfile, RemoveProfileList, JoinNetwork, LeaveNetwork) to a call log
// the test reads. Built a second time without those five calls
// (SCRIPTED_WITHOUT_CHANGES) for a library that lacks them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "adapterlib/client/client_api.h"

#define SCRIPTED_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr size_t kStoreLimit = 100;

struct Script {
  std::mutex lock;
  std::vector<WirelessProfile> store;
  std::vector<NetworkEntry> networks;
  bool connected = false;
  NetworkEntry connection{};
  int profilesResult = 0;  // 0: the store's count; otherwise this answer
  int leaveResult = 1;
  std::string log;
};

Script& S() {
  static Script script;
  return script;
}

std::vector<WirelessProfile> g_profileTable;
std::vector<NetworkEntry> g_networkTable;
NetworkEntry g_connectionEntry;

// Unused in the build without the changing calls.
[[maybe_unused]] void Log(const std::string& line) { S().log += line + "\n"; }

[[maybe_unused]] std::string Name(const WirelessProfile* p) { return p != nullptr ? std::string(p->szProfileName) : "(null)"; }

}  // namespace

SCRIPTED_EXPORT int OpenAPI(const char*) { return kOpenApiOpened; }
SCRIPTED_EXPORT int CloseAPI(TamsoApiHandle*) { return kCloseApiDone; }

SCRIPTED_EXPORT int GetProfiles(TamsoApiHandle, WirelessProfile** first) {
  std::lock_guard<std::mutex> guard(S().lock);
  if (S().profilesResult < 0) return S().profilesResult;
  g_profileTable = S().store;
  for (size_t i = 0; i < g_profileTable.size(); ++i)
    g_profileTable[i].pNext = i + 1 < g_profileTable.size() ? &g_profileTable[i + 1] : nullptr;
  if (!g_profileTable.empty() && first != nullptr) *first = g_profileTable.data();
  return static_cast<int>(g_profileTable.size());
}

SCRIPTED_EXPORT void FreeProfiles(TamsoApiHandle, WirelessProfile*) {}

SCRIPTED_EXPORT int FindNetworks(TamsoApiHandle, NetworkEntry** first) {
  std::lock_guard<std::mutex> guard(S().lock);
  g_networkTable = S().networks;
  for (size_t i = 0; i < g_networkTable.size(); ++i)
    g_networkTable[i].pNext = i + 1 < g_networkTable.size() ? &g_networkTable[i + 1] : nullptr;
  if (first != nullptr) *first = g_networkTable.empty() ? nullptr : g_networkTable.data();
  return static_cast<int>(g_networkTable.size());
}

SCRIPTED_EXPORT void FreeNetworkList(TamsoApiHandle, NetworkEntry*) {}

SCRIPTED_EXPORT int GetCurrentConnectionInfo(TamsoApiHandle, NetworkEntry** entry) {
  std::lock_guard<std::mutex> guard(S().lock);
  std::memset(&g_connectionEntry, 0, sizeof g_connectionEntry);
  if (S().connected) g_connectionEntry = S().connection;
  g_connectionEntry.pNext = nullptr;
  if (entry != nullptr) *entry = &g_connectionEntry;
  return S().connected ? 1 : -1;
}

SCRIPTED_EXPORT void FreeCurrentConnection(TamsoApiHandle, NetworkEntry*) {}

#ifndef SCRIPTED_WITHOUT_CHANGES
SCRIPTED_EXPORT int AddProfile(TamsoApiHandle, WirelessProfile* profile) {
  std::lock_guard<std::mutex> guard(S().lock);
  Log("AddProfile " + Name(profile));
  bool stored = false;
  for (const WirelessProfile& p : S().store) stored = stored || std::strcmp(p.szProfileName, profile->szProfileName) == 0;
  if (!stored && S().store.size() < kStoreLimit) S().store.push_back(*profile);
  return 1;
}

SCRIPTED_EXPORT int EditProfile(TamsoApiHandle, WirelessProfile* updated, WirelessProfile* old) {
  std::lock_guard<std::mutex> guard(S().lock);
  char line[200];
  std::snprintf(line, sizeof line, "EditProfile %s<-%s auto=%d auth=%d enc=%d bssid=%s", updated->szProfileName,
                old->szProfileName, updated->bAutoConnect, updated->nAuthMode, updated->nEncryption, updated->szBssid);
  Log(line);
  for (WirelessProfile& p : S().store) {
    if (std::strcmp(p.szProfileName, old->szProfileName) == 0) {
      p = *updated;
      break;
    }
  }
  return 1;
}

SCRIPTED_EXPORT int RemoveProfileList(TamsoApiHandle, WirelessProfile* first) {
  std::lock_guard<std::mutex> guard(S().lock);
  std::string line = "RemoveProfileList";
  for (const WirelessProfile* p = first; p != nullptr; p = p->pNext) {
    line += " " + Name(p);
    for (size_t i = 0; i < S().store.size(); ++i) {
      if (std::strcmp(S().store[i].szProfileName, p->szProfileName) == 0) {
        S().store.erase(S().store.begin() + static_cast<long>(i));
        break;
      }
    }
  }
  Log(line);
  return 1;
}

SCRIPTED_EXPORT int JoinNetwork(TamsoApiHandle, WirelessProfile* profile) {
  std::lock_guard<std::mutex> guard(S().lock);
  Log("JoinNetwork " + Name(profile));
  return 1;
}

SCRIPTED_EXPORT int LeaveNetwork(TamsoApiHandle, WirelessProfile* profile) {
  std::lock_guard<std::mutex> guard(S().lock);
  Log("LeaveNetwork " + Name(profile));
  if (S().leaveResult >= 0) S().connected = false;
  return S().leaveResult;
}
#endif

// Setters and read-outs of the tests.
SCRIPTED_EXPORT void ScriptedReset() {
  std::lock_guard<std::mutex> guard(S().lock);
  S().store.clear();
  S().networks.clear();
  S().connected = false;
  S().profilesResult = 0;
  S().leaveResult = 1;
  S().log.clear();
}
SCRIPTED_EXPORT void ScriptedSetProfiles(const WirelessProfile* profiles, int count) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().store.assign(profiles, profiles + count);
}
SCRIPTED_EXPORT void ScriptedSetNetworks(const NetworkEntry* entries, int count) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().networks.assign(entries, entries + count);
}
// null: not connected.
SCRIPTED_EXPORT void ScriptedSetConnection(const NetworkEntry* connection) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().connected = connection != nullptr;
  if (connection != nullptr) S().connection = *connection;
}
SCRIPTED_EXPORT void ScriptedSetProfilesResult(int result) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().profilesResult = result;
}
SCRIPTED_EXPORT void ScriptedSetLeaveResult(int result) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().leaveResult = result;
}
// Takes the call log (one line per call) and clears it.
SCRIPTED_EXPORT void ScriptedTakeLog(char* out, size_t size) {
  std::lock_guard<std::mutex> guard(S().lock);
  std::snprintf(out, size, "%s", S().log.c_str());
  S().log.clear();
}
SCRIPTED_EXPORT int ScriptedStoredCount() {
  std::lock_guard<std::mutex> guard(S().lock);
  return static_cast<int>(S().store.size());
}
// The stored record at `index` (in store order); false when there is none.
SCRIPTED_EXPORT bool ScriptedGetStored(int index, WirelessProfile* out) {
  std::lock_guard<std::mutex> guard(S().lock);
  if (index < 0 || static_cast<size_t>(index) >= S().store.size()) return false;
  *out = S().store[static_cast<size_t>(index)];
  out->pNext = nullptr;
  return true;
}
