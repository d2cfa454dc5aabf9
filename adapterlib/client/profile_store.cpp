// The profile table and its store.
//
// Mended against the plain reading of the store:
// - a save writes the values of positions 0 to count - 1 first, each in
//   place, and only then deletes the positions behind them, so that a
//   save broken off at any point leaves every profile it was not asked to
//   remove readable (deleting all values first lost them all);
// - a value is accepted only at its exact length (1463 bytes in the clear,
//   1875 protected), so a short value never lends bytes of another;
// - the key text and the password are stored only protected for the user
//   (version 2); a save that cannot protect them writes nothing, and a
//   protected value whose seal does not open is refused like a malformed
//   one;
// - the table is loaded on first use, so a change before any GetProfiles
//   does not rewrite the store without the profiles already in it;
// - names are compared within their 33-byte field, and the pointer slot is
//   stored as 0.
#include "adapterlib/client/profile_store.h"

#include <cstdio>
#include <cstring>

#include "adapterlib/client/client_api_state.h"
#include "adapterlib/crypto/secure_wipe.h"
#include "adapterlib/client/data_protection.h"
#include "adapterlib/client/security_codes.h"
#include "adapterlib/adapter/selected_adapter.h"
#include "platform/win32/registry/registry.h"

namespace tamsolib {
namespace {

constexpr char kProfilesRoot[] = "Software\\Orvane\\OrvaneWireless\\ZxProfiles";

WirelessProfile g_Profiles[kMaxProfiles];
int g_ProfileCount = 0;
bool g_ProfilesLoaded = false;

bool SameName(const char* a, const char* b) { return std::strncmp(a, b, sizeof(WirelessProfile::szProfileName)) == 0; }

int Find(const char* name) {
  for (int i = 0; i < g_ProfileCount; ++i)
    if (SameName(g_Profiles[i].szProfileName, name)) return i;
  return -1;
}

// The stored image: the record's 1456 bytes with the pointer slot 0.
void StoredImage(const WirelessProfile& profile, uint8_t* out) {
  std::memcpy(out, &profile, kWirelessProfileStoredSize);
  std::memset(out + offsetof(WirelessProfile, dwNextSlot), 0, sizeof(uint32_t));
}

void ImageToRecord(const uint8_t* image, WirelessProfile* out) {
  std::memset(out, 0, sizeof *out);
  std::memcpy(out, image, kWirelessProfileStoredSize);
  out->dwNextSlot = 0;
}

void ValueName(int position, char* out, size_t size) { std::snprintf(out, size, "Profile%d", position); }

// One profile's protected value; false when the user's key cannot be had.
bool BuildValue(const WirelessProfile& profile, bool last, uint8_t* value) {
  std::memcpy(value, kProfileMagic, sizeof kProfileMagic);
  value[5] = kProfileValueSettled;
  value[6] = last ? 1 : 0;
  uint8_t* image = value + kProfileHeaderBytes;
  StoredImage(profile, image);
  uint8_t secrets[kProfileSecretBytes];
  std::memcpy(secrets, image + offsetof(WirelessProfile, szKey), 128);
  std::memcpy(secrets + 128, image + offsetof(WirelessProfile, szPassword), 256);
  std::memset(image + offsetof(WirelessProfile, szKey), 0, 128);
  std::memset(image + offsetof(WirelessProfile, szPassword), 0, 256);
  // The header and the image are the additional data: the sealed texts
  // belong to this record and no other.
  const bool ok = ProtectUserData(secrets, sizeof secrets, value, kProfileValueClearBytes,
                                  value + kProfileValueClearBytes);
  SecureWipe(secrets, sizeof secrets);
  return ok;
}

}  // namespace

bool ParseStoredProfileValue(const uint8_t* value, uint32_t size, WirelessProfile* out, bool* last) {
  if (size < kProfileHeaderBytes || std::memcmp(value, kProfileMagic, sizeof kProfileMagic) != 0) return false;
  if (value[5] == kProfileValueClear) {
    if (size != kProfileValueClearBytes) return false;
    ImageToRecord(value + kProfileHeaderBytes, out);
  } else if (value[5] == kProfileValueProtected || value[5] == kProfileValueSettled) {
    if (size != kProfileValueProtectedBytes) return false;
    ImageToRecord(value + kProfileHeaderBytes, out);
    uint8_t secrets[kProfileSecretBytes];
    // The seal covers the header and the record as well as the texts: a
    // value whose seal does not open (any byte of it changed, or made under
    // another key) is refused whole, so that whoever can write the
    // registry cannot change a stored profile's network or security.
    const bool opened =
        UnprotectUserData(value + kProfileValueClearBytes, sizeof secrets, value, kProfileValueClearBytes, secrets);
    std::memcpy(out->szKey, secrets, 128);
    std::memcpy(out->szPassword, secrets + 128, 256);
    SecureWipe(secrets, sizeof secrets);
    if (!opened) {
      SecureWipe(out, sizeof *out);
      return false;
    }
  } else {
    return false;
  }
  if (value[5] != kProfileValueSettled) security_codes::MigrateStoredCodes(&out->nAuthMode, out->nEapMethod);
  *last = value[6] == 1;
  return true;
}

namespace {

void Load() {
  g_ProfilesLoaded = true;
  HKEY key = nullptr;
  int count = 0;
  static WirelessProfile scratch[kMaxProfiles];
  if (RegOpenKeyExA(HKEY_CURRENT_USER, ProfileStoreKey().c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    static uint8_t value[kProfileQueryBytes];
    for (int n = 0; n < kMaxProfiles; ++n) {
      char name[24];
      ValueName(n, name, sizeof name);
      DWORD size = sizeof value;
      DWORD type = 0;
      if (RegQueryValueExA(key, name, nullptr, &type, value, &size) != ERROR_SUCCESS) break;
      bool last = false;
      if (!ParseStoredProfileValue(value, size, &scratch[n], &last)) break;
      ++count;
      if (last) break;
    }
    SecureWipe(value, sizeof value);
    RegCloseKey(key);
  }
  if (count > 0) std::memcpy(g_Profiles, scratch, sizeof(WirelessProfile) * count);
  SecureWipe(scratch, sizeof scratch);
  g_ProfileCount = count;
}

void EnsureLoaded() {
  if (!g_ProfilesLoaded) Load();
}

void Save() {
  static uint8_t values[kMaxProfiles][kProfileValueProtectedBytes];
  bool ok = true;
  for (int j = 0; j < g_ProfileCount && ok; ++j) ok = BuildValue(g_Profiles[j], j == g_ProfileCount - 1, values[j]);
  if (ok) {
    const std::string path = ProfileStoreKey();
    HKEY key = nullptr;
    for (const std::string& k : {std::string(kProfilesRoot), path}) {
      if (RegOpenKeyExA(HKEY_CURRENT_USER, k.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS &&
          RegCreateKeyExA(HKEY_CURRENT_USER, k.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                          nullptr, &key, nullptr) != ERROR_SUCCESS)
        key = nullptr;
      if (key) RegCloseKey(key);
    }
    char name[24];
    for (int j = 0; j < g_ProfileCount; ++j) {
      if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) continue;
      ValueName(j, name, sizeof name);
      RegSetValueExA(key, name, 0, REG_BINARY, values[j], kProfileValueProtectedBytes);
      RegFlushKey(key);
      RegCloseKey(key);
    }
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
      for (int n = g_ProfileCount; n < kProfileValuesDeleted; ++n) {
        ValueName(n, name, sizeof name);
        RegDeleteValueA(key, name);
      }
      RegCloseKey(key);
    }
  }
  SecureWipe(values, sizeof values);
}

void Remove(const char* name) {
  const int i = Find(name);
  if (i >= 0) {
    std::memmove(&g_Profiles[i], &g_Profiles[i + 1], sizeof(WirelessProfile) * (g_ProfileCount - i - 1));
    --g_ProfileCount;
    SecureWipe(&g_Profiles[g_ProfileCount], sizeof(WirelessProfile));
  }
}

}  // namespace

std::string ProfileStoreKey() {
  const char* driverKey = SelectedAdapter.driverKey;
  const size_t length = strnlen(driverKey, sizeof SelectedAdapter.driverKey);
  const char* tail = length > 4 ? driverKey + length - 4 : driverKey;
  return std::string(kProfilesRoot) + "\\" + std::string(tail, driverKey + length);
}

int GetProfiles(TamsoApiHandle, WirelessProfile** first) {
  if (!g_ClientApi.opened) return kApiNotOpened;
  Load();
  if (g_ProfileCount == 0) return 0;
  for (int i = 0; i < g_ProfileCount; ++i) {
    WirelessProfile* next = i + 1 < g_ProfileCount ? &g_Profiles[i + 1] : nullptr;
    g_Profiles[i].pNext = next;
    g_Profiles[i].dwNextSlot =
        sizeof(void*) == sizeof(uint32_t) ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(next)) : 0;
  }
  *first = &g_Profiles[0];
  return g_ProfileCount;
}

int AddProfile(TamsoApiHandle, WirelessProfile* profile) {
  if (!g_ClientApi.opened) return kApiNotOpened;
  EnsureLoaded();
  WirelessProfile copy;
  std::memcpy(&copy, profile, sizeof copy);
  if (Find(copy.szProfileName) >= 0 || g_ProfileCount >= kMaxProfiles) {
    SecureWipe(&copy, sizeof copy);
    return 1;
  }
  g_Profiles[g_ProfileCount++] = copy;
  SecureWipe(&copy, sizeof copy);
  Save();
  return 1;
}

int EditProfile(TamsoApiHandle, WirelessProfile* newProfile, WirelessProfile* oldProfile) {
  if (!g_ClientApi.opened) return kApiNotOpened;
  EnsureLoaded();
  const int i = Find(oldProfile->szProfileName);
  if (i < 0) return 1;
  std::memmove(&g_Profiles[i], newProfile, sizeof(WirelessProfile));
  Save();
  return 1;
}

int RemoveProfile(TamsoApiHandle, WirelessProfile* profile) {
  if (!g_ClientApi.opened) return kApiNotOpened;
  EnsureLoaded();
  char name[sizeof(WirelessProfile::szProfileName)];
  std::memcpy(name, profile->szProfileName, sizeof name);
  Remove(name);
  Save();
  return 1;
}

int RemoveProfileList(TamsoApiHandle, WirelessProfile* first) {
  if (!g_ClientApi.opened) return kApiNotOpened;
  EnsureLoaded();
  // Each record is copied before it is used: a chain that runs through
  // the table itself changes under the removal. A chain longer than the
  // table (a loop) ends there.
  WirelessProfile* record = first;
  for (int n = 0; record && n <= kMaxProfiles; ++n) {
    WirelessProfile copy;
    std::memcpy(&copy, record, sizeof copy);
    Remove(copy.szProfileName);
    record = copy.pNext;
  }
  Save();
  return 1;
}

bool FindStoredProfile(const char* name, WirelessProfile* out) {
  EnsureLoaded();
  const int i = Find(name);
  if (i < 0) return false;
  std::memcpy(out, &g_Profiles[i], sizeof *out);
  return true;
}

void ResetProfileTable() {
  SecureWipe(g_Profiles, sizeof g_Profiles);
  g_ProfileCount = 0;
  g_ProfilesLoaded = false;
}

}  // namespace tamsolib
