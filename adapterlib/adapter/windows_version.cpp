// The version codes of the systems the library tells apart, and channels
// from frequencies.
#include "adapterlib/adapter/windows_version.h"

#include <cstdio>
#include <cstring>

#include "adapterlib/settings/settings.h"
#include "platform/win32/system/system_version.h"

namespace tamsolib {

// Maps what GetVersionExA reports to two separate sets of codes, and radio frequencies to channel
// numbers; the three functions share no state. GetWindowsVersion also gives a name and needs 64
// bytes for it and 128 for the service pack. Its codes must not be mixed with those of
// ZX_Get_Windows_Version: Windows XP is 104 in the first and 17 in the second.
int GetWindowsVersion(char* name, int* code, char* servicePack) {
  std::snprintf(name, 64, "%s", "unknown Windows version");
  *code = 0;
  servicePack[0] = 0;
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return 0;
  char architecture[64] = {};
  DWORD length = sizeof architecture;
  ReadSetting("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "PROCESSOR_ARCHITECTURE",
              architecture, &length);
  // Only tells the two 5.2 systems apart; if the setting cannot be read as "x86", 5.2 is reported
  // as "Windows X64".
  const bool x86 = length > 0 && std::strcmp(architecture, "x86") == 0;
  // Windows 9x puts the major and minor version in the upper half of the build number. 0x040A08AE
  // is 4.10 build 2222, which reads below as "Windows 98 SE".
  const unsigned major = info.dwMajorVersion, minor = info.dwMinorVersion, build = info.dwBuildNumber & 0xFFFF;
  const char* text = nullptr;
  int value = 0;
  bool withServicePack = false;
  constexpr DWORD kWindows = 1, kNt = 2, kCe = 3;
  if (info.dwPlatformId == kWindows && major == 4) {
    if (minor < 10) {
      if (build == 950) value = 1, text = "Windows 95";
      else if (build >= 951 && build <= 1080) value = 2, text = "Windows 95 SP1";
      else if (build > 1080) value = 3, text = "Windows 95 OSR2";
    } else if (minor == 10) {
      if (build == 1998) value = 4, text = "Windows 98";
      else if (build >= 1999 && build <= 2182) value = 5, text = "Windows 98 SP1";
      else if (build >= 2183) value = 6, text = "Windows 98 SE";
    } else if (minor == 90) {
      value = 7, text = "Windows ME";
    }
  } else if (info.dwPlatformId == kNt) {
    if (major == 3 && minor == 51) value = 101, text = "Windows NT 3.51";
    else if (major == 4 && minor == 0) value = 102, text = "Windows NT 4";
    else if (major == 5 && minor == 0) value = 103, text = "Windows 2000";
    else if (major == 5 && minor == 1) value = 104, text = "Windows XP", withServicePack = true;
    else if (major == 5 && minor == 2 && x86) value = 105, text = "Windows 2003", withServicePack = true;
    else if (major == 5 && minor == 2) value = 106, text = "Windows X64", withServicePack = true;
    else if (major == 6 && minor == 0) value = 107, text = "Windows Longhorn", withServicePack = true;
  } else if (info.dwPlatformId == kCe) {
    value = 201, text = "Windows CE";
  }
  // A system outside the table keeps the unknown name and code 0, yet the function still returns
  // 1; 0 means the version call itself failed.
  if (text) {
    std::snprintf(name, 64, "%s", text);
    *code = value;
    if (withServicePack) std::snprintf(servicePack, 128, "%s", info.szCSDVersion);
  }
  return 1;
}

int ZX_Get_Windows_Version() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return 0;
  // The system's version call here tells neither the product type nor the
  // R2 release, and kernel32 has no GetNativeSystemInfo: the system reads
  // as a workstation (not R2) on a processor that is not AMD64, so 5.2 is
  // 21 and 6.x is 25.
  constexpr DWORD kWin32s = 0;
  // Windows 9x gives its release letter behind a space, as in " B", hence the second character. It
  // is used only in that branch; an empty text leaves the zero from the initialiser.
  const char letter = info.szCSDVersion[1];
  const unsigned major = info.dwMajorVersion, minor = info.dwMinorVersion;
  if (info.dwPlatformId == kWin32s) return 1;
  if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    if (major != 4) return 0;
    if (minor == 0) return letter == 'B' || letter == 'C' ? 5 : 3;
    if (minor == 10) return letter == 'A' || letter == 'B' ? 8 : 6;
    if (minor == 90) return 9;
    return 0;
  }
  if (info.dwPlatformId != VER_PLATFORM_WIN32_NT) return 0;
  if (major <= 4) return 11;
  if (major == 5 && minor == 0) return 12;
  if (major == 5 && minor == 1) return 17;
  if (major == 5 && minor == 2) return 21;
  if (major == 6) return 25;
  return 0;
}

// Larger units are first scaled down to MHz by tens: 2437000 becomes 2437, which is channel 6.
int FrequencyToChannel(unsigned frequency) {
  while (frequency >= 10000) frequency /= 10;
  // Only exact 5 MHz steps count: 2437 is 25 above 2412, so 25 / 5 + 1 = 6, while 2440 falls
  // through to 15.
  if (frequency >= 2412 && frequency <= 2472 && (frequency - 2412) % 5 == 0) return int((frequency - 2412) / 5 + 1);
  if (frequency == 2484) return 14;
  if (frequency <= 2484) return 15;
  // Channels just below 5000 MHz count down from 200: 4920 gives 200 - 80 / 5 = 184.
  if (frequency < 5000) return int(200 - (5000 - frequency) / 5);
  // From 5000 MHz upwards, 5180 gives 180 / 5 = 36; a frequency off the 5 MHz grid is rounded
  // down.
  return int((frequency - 5000) / 5);
}

}  // namespace tamsolib
