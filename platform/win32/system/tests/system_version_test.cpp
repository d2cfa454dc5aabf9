// GetVersionExA reads the version the machine's host wrote, falls back to
// 5.1 when it is absent or malformed, gives the 9x platform id to 4.x
// (x not 0) only, and refuses a record of the wrong size.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/win32/system/system_version.h"
#include "platform/win32/tests/registry_fixture.h"

namespace {

class SystemVersionTest : public RegistryFixture {
 protected:
  OSVERSIONINFOA Read() {
    OSVERSIONINFOA info;
    // The filler makes a field the call forgets to write show up as a value other than the
    // expected one, notably the build number and the text.
    std::memset(&info, 0xA5, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    EXPECT_TRUE(GetVersionExA(&info));
    return info;
  }
};

TEST_F(SystemVersionTest, VersionFromTheMachine) {
  const struct {
    const char* why;
    // The explicit lengths include the NUL, as in 5 for "4.10"; the "6.0" row without a length
    // stores three bytes and no NUL.
    std::optional<std::string> stored;  // bytes of the value, nullopt: no value
    // The REG_BINARY row holds text that would parse as 6.0, so only the type check can lead to
    // 5.1.
    DWORD type;
    DWORD major, minor, platform;
  } cases[] = {
      {"no value: the default", std::nullopt, REG_SZ, 5, 1, VER_PLATFORM_WIN32_NT},
      {"9x machine", std::string("4.10", 5), REG_SZ, 4, 10, VER_PLATFORM_WIN32_WINDOWS},
      {"text stored without its NUL", std::string("6.0"), REG_SZ, 6, 0, VER_PLATFORM_WIN32_NT},
      {"4.0 is NT 4.0", std::string("4.0", 4), REG_SZ, 4, 0, VER_PLATFORM_WIN32_NT},
      {"Windows 2000", std::string("5.0", 4), REG_SZ, 5, 0, VER_PLATFORM_WIN32_NT},
      {"not a version: the default", std::string("five", 5), REG_SZ, 5, 1, VER_PLATFORM_WIN32_NT},
      {"a lone number: the default", std::string("6", 2), REG_SZ, 5, 1, VER_PLATFORM_WIN32_NT},
      {"another type: the default", std::string("6.0", 4), REG_BINARY, 5, 1, VER_PLATFORM_WIN32_NT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    HKEY key = Create(HKEY_LOCAL_MACHINE, win32::kCurrentVersionKey);
    // Removes what the row before stored. The result is not checked, as there may be no value to
    // delete.
    RegDeleteValueA(key, win32::kCurrentVersionValue);
    if (c.stored) {
      ASSERT_EQ(RegSetValueExA(key, win32::kCurrentVersionValue, 0, c.type,
                               reinterpret_cast<const BYTE*>(c.stored->data()), static_cast<DWORD>(c.stored->size())),
                ERROR_SUCCESS);
    }
    RegCloseKey(key);
    const OSVERSIONINFOA info = Read();
    EXPECT_EQ(info.dwMajorVersion, c.major);
    // The minor part is a whole number and not a decimal fraction: "4.10" gives 10, not 1.
    EXPECT_EQ(info.dwMinorVersion, c.minor);
    EXPECT_EQ(info.dwPlatformId, c.platform);
    EXPECT_EQ(info.dwBuildNumber, 0u);
    EXPECT_EQ(info.szCSDVersion[0], '\0');
    EXPECT_EQ(info.dwOSVersionInfoSize, sizeof(OSVERSIONINFOA));
  }
}

TEST_F(SystemVersionTest, RecordOfAnotherSizeIsRefused) {
  OSVERSIONINFOA info{};
  // 148 is the one size accepted; tried here are none at all, one byte less and eight more.
  for (DWORD size : {0u, 147u, 156u}) {
    info.dwOSVersionInfoSize = size;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExA(&info)) << size;
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The record starts zeroed and even the default would write 5 here, so 0 shows that the
    // refusal left it alone.
    EXPECT_EQ(info.dwMajorVersion, 0u);
  }
  // The null check comes before the size is read, so this returns instead of crashing.
  EXPECT_FALSE(GetVersionExA(nullptr));
}

}  // namespace
