// The registry's storage: keys and values in one SQLite database file of the
// machine, shared by every process. Each call is one transaction (writes take
// the write lock up front), the database runs in WAL mode with a busy
// timeout, and every name and value is bound as a statement parameter.
//
// Keys are named by their identity (KeyId); the two root keys have fixed
// identities. Results are Win32 error codes: ERROR_FILE_NOT_FOUND for a
// missing key or value, ERROR_KEY_DELETED for a key that vanished under an
// open handle, ERROR_REGISTRY_IO_FAILED when the database cannot be used.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/registry/registry.h"

namespace win32::registry_store {

using KeyId = int64_t;
inline constexpr KeyId kLocalMachineKey = 1;
inline constexpr KeyId kCurrentUserKey = 2;

// The database file's name inside a machine root.
inline constexpr const char* kDatabaseFileName = "registry.db";

struct Value {
  DWORD Type = REG_NONE;
  std::vector<BYTE> Data;
};

// The path components below a key ("a\b" is {"a", "b"}); empty means the key
// itself.
using KeyPath = std::span<const std::string>;

[[nodiscard]] LONG OpenKey(KeyId base, KeyPath path, KeyId& out);
// Creates the missing keys of the path; `created` tells whether the last one
// is new.
[[nodiscard]] LONG CreateKey(KeyId base, KeyPath path, KeyId& out, bool& created);
// Refuses a root key or a key with subkeys (ERROR_ACCESS_DENIED).
[[nodiscard]] LONG DeleteKey(KeyId base, KeyPath path);
[[nodiscard]] LONG KeyExists(KeyId key);

[[nodiscard]] LONG QueryValue(KeyId key, std::string_view name, Value& out);
[[nodiscard]] LONG SetValue(KeyId key, std::string_view name, DWORD type,
                            std::span<const BYTE> data);
[[nodiscard]] LONG DeleteValue(KeyId key, std::string_view name);

// Subkeys in the order of their folded names; values in the order they were
// first written. ERROR_NO_MORE_ITEMS past the end.
[[nodiscard]] LONG EnumKey(KeyId key, DWORD index, std::string& name);
[[nodiscard]] LONG EnumValue(KeyId key, DWORD index, std::string& name, Value& value);

// The database file the next call opens (see registry.h).
void SetDatabasePath(const std::string& path);
std::string DatabasePath();

// ASCII case folding of a key or value name.
std::string FoldName(std::string_view name);

}  // namespace win32::registry_store
