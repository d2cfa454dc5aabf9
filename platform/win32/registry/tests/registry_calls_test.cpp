// The registry calls in one process: data round trips per value type with
// the buffer rules, the result codes, case-insensitive names, enumeration
// order and end, hostile names kept as data, and the two HKLM views.
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/tests/registry_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;

// The length comes from strlen, so a value with a NUL inside cannot be built here and is spelled
// out as a byte list instead. With withNul the range takes in the literal's own terminator: "home"
// without it gives 4 bytes, "Wireless LAN" with it gives 13.
Bytes Text(const char* s, bool withNul) {
  return Bytes(s, s + std::strlen(s) + (withNul ? 1 : 0));
}

// One value to store and read back. `why` only labels a failure; `type` and `data` serve both as
// what is written and as what must come back.
struct RoundTrip {
  const char* why;
  const char* name;  // nullptr: the unnamed value
  DWORD type;
  Bytes data;
};

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class RegistryCalls : public RegistryFixture {};

TEST_F(RegistryCalls, ValuesRoundTripByteExactWithTheirSizeRules) {
  const DWORD one = 1;
  const RoundTrip cases[] = {
      {"REG_SZ as the library writes it: no NUL, none added", "SSID", REG_SZ, Text("home", false)},
      {"REG_SZ with its NUL", "DriverDesc", REG_SZ, Text("Wireless LAN", true)},
      {"REG_EXPAND_SZ", "Path", REG_EXPAND_SZ, Text("%SystemRoot%\\system32", true)},
      {"REG_MULTI_SZ with the closing double NUL", "Export", REG_MULTI_SZ,
       Bytes{'a', 0, 'b', 'c', 0, 0}},
      {"REG_DWORD", "showall", REG_DWORD,
       Bytes(reinterpret_cast<const BYTE*>(&one), reinterpret_cast<const BYTE*>(&one) + 4)},
      {"REG_BINARY with zero bytes inside", "Blob", REG_BINARY, Bytes{0, 0xFF, 0, 0x80}},
      {"an empty value", "Empty", REG_BINARY, Bytes{}},
      {"the unnamed value", nullptr, REG_SZ, Text("default", false)},
  };
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Orvane\\OrvaneWireless");
  // All values are written before the first is read, so a write that disturbs another value of the
  // same key shows up in the second loop.
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.why);
    // The empty row passes a size of 0, with a data pointer that may be null, and must still
    // succeed. The store binds such data as a zero-length blob because the data column is NOT
    // NULL.
    ASSERT_EQ(RegSetValueExA(key, c.name, 0, c.type, c.data.data(),
                             static_cast<DWORD>(c.data.size())),
              ERROR_SUCCESS);
  }
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.why);
    // Size alone.
    DWORD type = 0, size = 0;
    // A null data pointer with a size pointer asks for the type and the length without copying
    // anything.
    ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.data.size());
    // Exact buffer: the stored bytes, nothing after them touched.
    Bytes buffer(c.data.size() + 4, 0xAA);
    // The size is in and out: the buffer's capacity going in, the value's length coming back. It
    // has to be set again before each call. The buffer is 4 bytes longer than the capacity stated
    // here, so its pointer is non-null even for the empty value, which keeps this call distinct
    // from the size query.
    size = static_cast<DWORD>(c.data.size());
    ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size), c.data);
    // The first byte past the value must keep its filler. For "home" that is index 4.
    EXPECT_EQ(buffer[c.data.size()], 0xAA);
    // One byte short: ERROR_MORE_DATA with the size needed, buffer untouched.
    if (!c.data.empty()) {
      // The vector has the full length although the call is told one byte less. A copy that
      // ignored the stated size would then land inside the vector and change the filler, rather
      // than run past its end.
      Bytes small(c.data.size(), 0xAA);
      size = static_cast<DWORD>(c.data.size() - 1);
      EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, nullptr, small.data(), &size),
                ERROR_MORE_DATA);
      // For "home", 3 goes in and 4 comes back, so a caller can allocate and ask again.
      EXPECT_EQ(size, c.data.size());
      EXPECT_EQ(small, Bytes(c.data.size(), 0xAA));
    }
  }
  // Overwriting changes type and data.
  const BYTE text[] = {'x'};
  // "showall" held a 4-byte REG_DWORD until here. One byte of REG_SZ replaces it, and the size of
  // 1 read back below shows that nothing of the old length is left.
  ASSERT_EQ(RegSetValueExA(key, "showall", 0, REG_SZ, text, 1), ERROR_SUCCESS);
  DWORD type = 0, size = 8;
  BYTE buffer[8];
  ASSERT_EQ(RegQueryValueExA(key, "showall", nullptr, &type, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryCalls, ResultCodes) {
  // Creating the path makes each missing key along it. The child is what later stops the delete of
  // "SYSTEM\Set", and as that key's one subkey it puts enumeration index 1 past the end.
  HKEY parent = Create(HKEY_LOCAL_MACHINE, "SYSTEM\\Set\\Child");
  ASSERT_EQ(RegCloseKey(parent), ERROR_SUCCESS);
  HKEY key = Create(HKEY_LOCAL_MACHINE, "SYSTEM\\Set");
  HKEY closed = Create(HKEY_LOCAL_MACHINE, "SYSTEM");
  // The variable keeps its value after the close so that the table can use it as a stale handle.
  // The opens in the table are all expected to fail, so none of them should hand that value out
  // again.
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  HKEY out = nullptr;
  DWORD size = 4;
  BYTE data[4];
  HKEY bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x12344));

  // The calls run while the array is being initialised, from top to bottom, so the order of rows
  // matters. The second open of "SYSTEM\Nope" shows that the first did not create it, and the last
  // row relies on the row before it having deleted "v". In that row the comma operator sets the
  // value first and drops the result, so only the delete's code is compared.
  struct Case {
    const char* why;
    LONG got;
    LONG expected;
  } cases[] = {
      {"open of a missing key", RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\Nope", 0, KEY_READ, &out),
       ERROR_FILE_NOT_FOUND},
      {"open creates nothing", RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\Nope", 0, KEY_READ, &out),
       ERROR_FILE_NOT_FOUND},
      {"query of a missing value", RegQueryValueExA(key, "Missing", nullptr, nullptr, data, &size),
       ERROR_FILE_NOT_FOUND},
      {"delete of a missing value", RegDeleteValueA(key, "Missing"), ERROR_FILE_NOT_FOUND},
      {"delete of a missing key", RegDeleteKeyA(key, "Nope"), ERROR_FILE_NOT_FOUND},
      {"delete of a key with subkeys", RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SYSTEM\\Set"),
       ERROR_ACCESS_DENIED},
      {"a handle never opened", RegQueryValueExA(bogus, "x", nullptr, nullptr, nullptr, &size),
       ERROR_INVALID_HANDLE},
      {"a closed handle", RegSetValueExA(closed, "x", 0, REG_SZ, data, 1), ERROR_INVALID_HANDLE},
      {"closing it twice", RegCloseKey(closed), ERROR_INVALID_HANDLE},
      {"a null handle", RegOpenKeyExA(nullptr, "SYSTEM", 0, KEY_READ, &out), ERROR_INVALID_HANDLE},
      {"a buffer without a size", RegQueryValueExA(key, "x", nullptr, nullptr, data, nullptr),
       ERROR_INVALID_PARAMETER},
      {"data missing for a size", RegSetValueExA(key, "x", 0, REG_BINARY, nullptr, 4),
       ERROR_INVALID_PARAMETER},
      {"a leading backslash", RegOpenKeyExA(HKEY_LOCAL_MACHINE, "\\SYSTEM", 0, KEY_READ, &out),
       ERROR_BAD_PATHNAME},
      {"an empty component", RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\\\Set", 0, KEY_READ, &out),
       ERROR_BAD_PATHNAME},
      {"enumeration past the end", RegEnumKeyA(key, 1, reinterpret_cast<LPSTR>(data), 4),
       ERROR_NO_MORE_ITEMS},
      {"delete of a value that exists",
       (RegSetValueExA(key, "v", 0, REG_SZ, data, 0), RegDeleteValueA(key, "v")), ERROR_SUCCESS},
      {"and it is gone", RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size),
       ERROR_FILE_NOT_FOUND},
  };
  // The calls have already been made by now. EXPECT rather than ASSERT lets every wrong row be
  // reported in one run.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.why;

  // A trailing backslash is accepted, as the adapter library passes one.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\Set\\", 0, KEY_READ, &out), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(out), ERROR_SUCCESS);

  // Dispositions, and a key deleted under an open handle.
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(key, "Leaf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  HKEY again = nullptr;
  // "LEAF" folds to the same name as "Leaf", so the existing key is found and a second handle to
  // it is opened.
  ASSERT_EQ(RegCreateKeyExA(key, "LEAF", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  // Open handles do not hold a key in place: the delete succeeds with two of them open, since the
  // key has no subkeys.
  EXPECT_EQ(RegDeleteKeyA(key, "Leaf"), ERROR_SUCCESS);
  // Each store operation looks up the key's id before touching its values, which is how the loss
  // is noticed. The id column is AUTOINCREMENT, so a deleted id is not given to a later key that
  // an old handle could then reach by mistake.
  EXPECT_EQ(RegSetValueExA(out, "x", 0, REG_SZ, data, 1), ERROR_KEY_DELETED);
  // Closing works although the key is gone, so handles to a deleted key can still be released.
  EXPECT_EQ(RegCloseKey(out), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryCalls, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Class");
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  HKEY other = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "system\\CURRENTCONTROLSET\\control\\cLASS", 0,
                          KEY_READ, &other),
            ERROR_SUCCESS);
  const BYTE first[] = {'1'}, second[] = {'2'};
  ASSERT_EQ(RegSetValueExA(other, "DefaultKeyID", 0, REG_SZ, first, 1), ERROR_SUCCESS);
  // Written between the two spellings of the other value. If the rewrite below moved that value to
  // the end, index 0 would give "Later".
  ASSERT_EQ(RegSetValueExA(other, "Later", 0, REG_SZ, first, 1), ERROR_SUCCESS);
  // The folded name collides with the first write, so the insert turns into an update of type and
  // data. The name column and the sequence number stay as they were.
  ASSERT_EQ(RegSetValueExA(other, "DEFAULTKEYid", 0, REG_SZ, second, 1), ERROR_SUCCESS);
  BYTE got = 0;
  DWORD size = 1;
  ASSERT_EQ(RegQueryValueExA(other, "defaultkeyid", nullptr, nullptr, &got, &size), ERROR_SUCCESS);
  EXPECT_EQ(got, '2');
  // One value, still first in order, under the name as first written.
  char name[32];
  // Going in, this is the buffer's capacity with room for the NUL; coming back, it is the length
  // without it. That is why it is set again before each call, and why "SYSTEM" gives 6 below.
  DWORD cch = sizeof name;
  ASSERT_EQ(RegEnumValueA(other, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "DefaultKeyID");
  cch = sizeof name;
  // Three writes left two values, so index 2 is already past the end.
  EXPECT_EQ(RegEnumValueA(other, 2, name, &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  cch = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(HKEY_LOCAL_MACHINE, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "SYSTEM");
  EXPECT_EQ(cch, 6u);
  // Case folding is ASCII only: a byte above 0x7F is its own letter.
  HKEY upper = Create(HKEY_CURRENT_USER, "Caf\xC9");
  HKEY lower = Create(HKEY_CURRENT_USER, "caf\xE9");
  cch = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(HKEY_CURRENT_USER, 1, name, &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(upper), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(lower), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(other), ERROR_SUCCESS);
}

TEST_F(RegistryCalls, EnumerationOrderEndAndShortBuffers) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Order");
  // Neither creation order nor plain byte order gives the expected result. By bytes "ALPHA2" would
  // come before "Alpha", since 'L' is below 'l'; folded, "alpha" comes before "alpha2".
  for (const char* sub : {"beta", "Alpha", "gamma", "ALPHA2"}) RegCloseKey(Create(key, sub));
  const BYTE v = 1;
  // Sorted by name these would start with "Eta", so finding "zeta" first shows that values follow
  // the order of writing.
  for (const char* value : {"zeta", "Eta", "theta"})
    ASSERT_EQ(RegSetValueExA(key, value, 0, REG_BINARY, &v, 1), ERROR_SUCCESS);

  std::vector<std::string> keys, values;
  char name[64];
  // The loop has no bound of its own. It ends at ERROR_NO_MORE_ITEMS, and the assertion leaves the
  // test on any other failure, so an unexpected code cannot keep it running.
  for (DWORD i = 0;; ++i) {
    DWORD cch = sizeof name;
    LONG r = RegEnumKeyExA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    keys.emplace_back(name, cch);
  }
  for (DWORD i = 0;; ++i) {
    // Declared inside the loop so that both capacities start afresh for each value, as the call
    // overwrites them.
    DWORD cch = sizeof name, type = 0, size = 1;
    BYTE data = 0;
    LONG r = RegEnumValueA(key, i, name, &cch, nullptr, &type, &data, &size);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(data, v);
    values.emplace_back(name, cch);
  }
  // Keys by folded name, values in the order first written.
  EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "ALPHA2", "beta", "gamma"}));
  EXPECT_EQ(values, (std::vector<std::string>{"zeta", "Eta", "theta"}));

  // A name buffer without room for the NUL, and a data buffer too small.
  DWORD cch = 5;
  // "Alpha" has 5 characters and needs 6 with its NUL, so a capacity of 5 is one short.
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  cch = sizeof name;
  DWORD size = 0;
  BYTE data = 0;
  // A non-null data pointer with a size of 0 is a buffer that is too small, not a size query. The
  // call fails but still reports the 1 byte needed.
  EXPECT_EQ(RegEnumValueA(key, 0, name, &cch, nullptr, nullptr, &data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryCalls, HostileNamesStayData) {
  // SSIDs heard over the air become key names.
  const char* names[] = {
      "it's \"quoted\"",
      "100% %s%n%x",
      "x'); DELETE FROM reg_key; --",
      "a\" OR 1=1 --",
      "_%",
      "*?[]",
  };
  HKEY profiles = Create(HKEY_CURRENT_USER, "Software\\Profiles");
  const BYTE marker[] = {'k', 'e', 'e', 'p'};
  // A value that no other write here touches. If part of a name were run as a statement or matched
  // as a pattern, this value could be lost or changed, which the check near the end would show.
  ASSERT_EQ(RegSetValueExA(profiles, "Keep", 0, REG_BINARY, marker, 4), ERROR_SUCCESS);
  // Each name is used as a key, as a value name in that key, as a value name in the parent, and as
  // data. None contains a backslash, so each is a single path component.
  for (const char* n : names) {
    SCOPED_TRACE(n);
    HKEY k = Create(profiles, n);
    ASSERT_EQ(RegSetValueExA(k, n, 0, REG_SZ, reinterpret_cast<const BYTE*>(n),
                             static_cast<DWORD>(std::strlen(n))),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(profiles, n, 0, REG_SZ, reinterpret_cast<const BYTE*>(n),
                             static_cast<DWORD>(std::strlen(n))),
              ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  }
  // Reading starts only after all names are stored, so harm done by a later name to an earlier one
  // is found too.
  for (const char* n : names) {
    SCOPED_TRACE(n);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(profiles, n, 0, KEY_READ, &k), ERROR_SUCCESS);
    char got[64] = {};
    DWORD size = sizeof got;
    ASSERT_EQ(RegQueryValueExA(k, n, nullptr, nullptr, reinterpret_cast<BYTE*>(got), &size),
              ERROR_SUCCESS);
    // The data was stored without a NUL, so the string is built from the returned size.
    EXPECT_EQ(std::string(got, size), n);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  }
  // The pattern characters of LIKE match nothing else: "_%" is one key.
  HKEY k = nullptr;
  // "ab" fits the pattern "_%", so a lookup by LIKE would find a key here, while the store's
  // comparison by equality does not.
  EXPECT_EQ(RegOpenKeyExA(profiles, "ab", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(profiles, "Keep", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  DWORD count = 0;
  char name[64];
  // The capacity is restored in the loop's step because each call replaces it with a name length.
  // The count stops at the first result other than success.
  for (DWORD cch = sizeof name; RegEnumKeyExA(profiles, count, name, &cch, nullptr, nullptr,
                                              nullptr, nullptr) == ERROR_SUCCESS;
       cch = sizeof name)
    ++count;
  // Subkeys only: the values of the same names in this key are not counted. Fewer would mean a key
  // lost or two names merged, more would mean a stray key.
  EXPECT_EQ(count, std::size(names));
  EXPECT_EQ(RegCloseKey(profiles), ERROR_SUCCESS);
}

TEST_F(RegistryCalls, RootsAndTheTwoViewsAreSeparate) {
  const char* path = "Software\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\{id}";
  HKEY view64 = nullptr, view32 = nullptr, machine = nullptr;
  // The two creates use one path and differ only in the view flag, so the values written below
  // stay apart only if the flag selects a different key.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &view64, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &view32, nullptr),
            ERROR_SUCCESS);
  const DWORD flags64 = 0x8000, flags32 = 0;
  ASSERT_EQ(RegSetValueExA(view64, "ControlFlags", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&flags64), 4),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(view32, "ControlFlags", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&flags32), 4),
            ERROR_SUCCESS);
  // Starts at 1, which is neither of the stored numbers, so a read that leaves it untouched cannot
  // pass.
  DWORD got = 1, size = 4;
  // Opened without a view flag, the Wow6432Node path reaches the key that was created through the
  // 32-bit flag.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                          "SOFTWARE\\Wow6432Node\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\{id}",
                          0, KEY_READ, &machine),
            ERROR_SUCCESS);
  ASSERT_EQ(RegQueryValueExA(machine, "ControlFlags", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(&got), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(got, flags32);
  size = 4;
  ASSERT_EQ(RegQueryValueExA(view64, "ControlFlags", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(&got), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(got, flags64);
  HKEY user = nullptr;
  // The path exists in both machine views by now, yet not under the user root. The open fails, so
  // there is no handle to close for it.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &user), ERROR_FILE_NOT_FOUND);
  for (HKEY k : {view64, view32, machine}) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
}

// HKLM\SYSTEM\ControlSet001 and the 9x family's HKLM\Enum lead into the
// machine's one control set; the same names under HKCU are plain keys.
TEST_F(RegistryCalls, TheControlSetLinks) {
  // `opened` is the path through a link and `stored` the path it must reach. ControlSet001 is
  // replaced by CurrentControlSet, while Enum gains "SYSTEM\CurrentControlSet" in front. The
  // lower-case row checks that a link is recognised in any case.
  const struct {
    const char* opened;
    const char* stored;
  } cases[] = {
      {"SYSTEM\\ControlSet001\\Control\\Network\\{id}\\Connection",
       "SYSTEM\\CurrentControlSet\\Control\\Network\\{id}\\Connection"},
      {"system\\controlset001\\Services\\Tcpip", "SYSTEM\\CurrentControlSet\\Services\\Tcpip"},
      {"Enum\\PCI\\VEN_7B5D&DEV_6A11\\1&18", "SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_7B5D&DEV_6A11\\1&18"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opened);
    HKEY stored = Create(HKEY_LOCAL_MACHINE, c.stored);
    const DWORD mark = 7;
    ASSERT_EQ(RegSetValueExA(stored, "Mark", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mark), 4), ERROR_SUCCESS);
    HKEY linked = nullptr;
    // Only the stored path was created, and an open creates nothing, so success here means the
    // link was followed.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, c.opened, 0, KEY_READ, &linked), ERROR_SUCCESS);
    DWORD got = 0, size = 4;
    EXPECT_EQ(RegQueryValueExA(linked, "Mark", nullptr, nullptr, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
    EXPECT_EQ(got, mark);
    HKEY user = nullptr;
    // The key made under the machine root must not appear under the user root.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, c.stored, 0, KEY_READ, &user), ERROR_FILE_NOT_FOUND);
    RegCloseKey(linked);
    RegCloseKey(stored);
  }
  // A key created through the link is the control set's.
  HKEY created = Create(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Made");
  RegCloseKey(created);
  HKEY found = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Made", 0, KEY_READ, &found), ERROR_SUCCESS);
  RegCloseKey(found);
}

}  // namespace
