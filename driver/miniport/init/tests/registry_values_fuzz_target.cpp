// Fuzz target of the registry values the driver reads at initialisation:
// the adapter's class key is writable by every administrator tool and by
// the adapter library. Each input is a list of values, each three bytes
// and its data: which keyword (a row of the driver's table), which type
// (REG_SZ, REG_DWORD, REG_BINARY, REG_MULTI_SZ) and the data's length. The
// values are written into the class key and the parameters read over them
// into a fresh adapter; nothing outside a buffer may be touched and the
// read must succeed, taking its defaults where a value does not serve.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/registry_params.h"
#include "platform/kernel/system/configuration.h"
#include "platform/win32/registry/registry.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "registry values fuzz: %s\n", what);
  std::abort();
}

int g_context = 0;  // the configuration handle of the adapter's reads

HKEY ClassKey() {
  static HKEY key = [] {
    char pattern[] = "/tmp/tamso-registry-values-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) Fail("no machine root");
    static const std::string root = pattern;
    win32::SetRegistryMachineRoot(root);
    kernel::SetAdapterClassKey(&g_context, 0);
    HKEY k = nullptr;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kernel::AdapterClassKeyPath(0).c_str(), &k) != ERROR_SUCCESS)
      Fail("no class key");
    std::atexit([] {
      win32::SetRegistryDatabase("");
      std::error_code ignored;
      std::filesystem::remove_all(root, ignored);
    });
    return k;
  }();
  return key;
}

void ClearValues(HKEY key) {
  char name[256];
  DWORD length = sizeof name;
  while (RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
    if (RegDeleteValueA(key, name) != ERROR_SUCCESS) Fail("a value stays");
    length = sizeof name;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const HKEY key = ClassKey();
  ClearValues(key);
  const DWORD types[] = {REG_SZ, REG_DWORD, REG_BINARY, REG_MULTI_SZ};
  size_t at = 0;
  while (at + 3 <= size) {
    const RegistryParameter& row = RegistryParameterTable[data[at] % kRegistryParameterCount];
    const DWORD type = types[data[at + 1] % 4];
    size_t length = data[at + 2];
    at += 3;
    if (length > size - at) length = size - at;
    (void)RegSetValueExA(key, row.Keyword, 0, type, data + at, static_cast<DWORD>(length));
    at += length;
  }
  auto adapter = std::make_unique<AdapterContext>();
  if (MpReadRegistryParameters(adapter.get(), &g_context) != NDIS_STATUS_SUCCESS) Fail("the read failed");
  return 0;
}
