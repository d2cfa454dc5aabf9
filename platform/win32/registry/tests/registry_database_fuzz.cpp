// Fuzz target: the registry database is a file of the machine root that
// any program of the user can write. Whatever the file holds, opening it
// and reading it through the registry calls (every key to a few levels,
// every value with a short and a roomy buffer) ends in an answer or an
// error, never a crash or a read past a buffer; an answer fits the buffer
// it was given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/registry/registry.h"
#include "platform/win32/tests/fuzz_machine_root.h"

namespace {

namespace fs = std::filesystem;

// The folder of the inputs' database files.
const fs::path& Scratch() { return FuzzMachineRoot("registry-fuzz"); }

void Check(bool holds) {
  if (!holds) std::abort();
}

void ReadValues(HKEY key) {
  for (DWORD index = 0; index < 64; ++index) {
    char name[256];
    DWORD nameLength = sizeof name;
    DWORD type = 0;
    BYTE data[64];
    DWORD dataLength = sizeof data;
    const LONG rc = RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &dataLength);
    if (rc == ERROR_NO_MORE_ITEMS) return;
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return;
    if (rc == ERROR_SUCCESS) Check(nameLength < sizeof name && name[nameLength] == '\0' && dataLength <= sizeof data);
    // The same value by its name: first its size, then into a buffer of
    // exactly that size, then into one byte too few.
    if (rc != ERROR_SUCCESS) continue;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) continue;
    std::string buffer(size, '\0');
    DWORD got = size;
    const LONG whole = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got);
    if (whole == ERROR_SUCCESS) Check(got <= size);
    if (size > 0) {
      std::string shorter(size - 1, '\0');
      DWORD room = size - 1;
      const LONG cut = RegQueryValueExA(key, name, nullptr, &type,
                                        reinterpret_cast<BYTE*>(shorter.data()), &room);
      if (cut == ERROR_SUCCESS) Check(room <= size - 1);
    }
  }
}

void Walk(HKEY key, int depth) {
  ReadValues(key);
  if (depth == 0) return;
  for (DWORD index = 0; index < 64; ++index) {
    char name[256];
    DWORD length = sizeof name;
    const LONG rc = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return;
    Check(length < sizeof name && name[length] == '\0');
    HKEY child = nullptr;
    if (RegOpenKeyExA(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
      Walk(child, depth - 1);
      RegCloseKey(child);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A file of its own for every input: the store keeps its connection to
  // the file it opened last.
  static unsigned long count = 0;
  const fs::path file = Scratch() / ("registry-" + std::to_string(count++) + ".db");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  win32::SetRegistryDatabase(file.string());
  Walk(HKEY_LOCAL_MACHINE, 6);
  Walk(HKEY_CURRENT_USER, 6);
  // A write into whatever the file holds.
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    const DWORD one = 1;
    (void)RegSetValueExA(key, "One", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
  }
  win32::SetRegistryDatabase("");
  std::error_code ignored;
  for (const char* end : {"", "-wal", "-shm"}) fs::remove(file.string() + end, ignored);
  return 0;
}
