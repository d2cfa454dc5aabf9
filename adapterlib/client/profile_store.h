// The user's connection profiles: the table of 100 WirelessProfile slots
// the client API hands out, and its store under the current user's key,
// one REG_BINARY value per profile behind a short header, per adapter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "adapterlib/client/client_api.h"

namespace tamsolib {

inline constexpr int kMaxProfiles = 100;
inline constexpr char kProfileMagic[5] = {'Z', 'X', 'O', 'R', 'V'};
// Version 1 holds the key text and the password in the clear (still read);
// version 2 holds them protected for the user (still read); version 3,
// which every save writes, is version 2 with the security codes as
// security_codes.h settles them. Records of versions 1 and 2 are read with
// the codes of their time migrated (security_codes::MigrateStoredCodes).
inline constexpr uint8_t kProfileValueClear = 1;
inline constexpr uint8_t kProfileValueProtected = 2;
inline constexpr uint8_t kProfileValueSettled = 3;
inline constexpr size_t kProfileHeaderBytes = 7;
inline constexpr size_t kProfileValueClearBytes = kProfileHeaderBytes + kWirelessProfileStoredSize;  // 1463
// The protected texts: the key text and the password fields, one after the
// other, sealed behind the record (whose two fields are stored zeroed).
inline constexpr size_t kProfileSecretBytes = 128 + 256;
inline constexpr size_t kProfileValueProtectedBytes =
    kProfileValueClearBytes + kProfileSecretBytes + 28;  // 1875
inline constexpr size_t kProfileQueryBytes = 3000;
inline constexpr int kProfileValuesDeleted = 1000;

// The store's key below HKEY_CURRENT_USER for the selected adapter.
std::string ProfileStoreKey();

int GetProfiles(TamsoApiHandle handle, WirelessProfile** first);
int AddProfile(TamsoApiHandle handle, WirelessProfile* profile);
int EditProfile(TamsoApiHandle handle, WirelessProfile* newProfile, WirelessProfile* oldProfile);
int RemoveProfile(TamsoApiHandle handle, WirelessProfile* profile);
int RemoveProfileList(TamsoApiHandle handle, WirelessProfile* first);

// The first stored profile of that name (copied into `out`); false when
// none. The table is loaded first when no call has loaded it yet.
bool FindStoredProfile(const char* name, WirelessProfile* out);

// A stored value accepted into `out`, its last-profile flag into `last`:
// the "ZXORV" header with version 1 at exactly 1463 bytes or version 2 or
// 3 at exactly 1875 whose seal opens for the user (a changed header,
// record or sealed part, or another user's key, refuses it), the codes of
// versions 1 and 2 migrated; false for anything else.
bool ParseStoredProfileValue(const uint8_t* value, uint32_t size, WirelessProfile* out, bool* last);

// Forgets the table (a new process's state), for tests.
void ResetProfileTable();

}  // namespace tamsolib
