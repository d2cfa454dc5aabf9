// infclean's main sequence; see infclean.h.
#include "tools/infclean/infclean.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win32/files/drives.h"
#include "platform/win32/files/file_changes.h"
#include "platform/win32/objects/kernel_objects.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/inf/setupapi_inf.h"
#include "tools/common/device_removal.h"
#include "tools/common/hardware_ids.h"

namespace infclean {

namespace {

constexpr int kRemovalWaits = 10;
constexpr DWORD kRemovalWaitMs = 500;

// The brand card's hardware ID in its two parts, as an INF names them.
std::string VendorPart() {
  char text[16];
  std::snprintf(text, sizeof text, "VEN_%04X", tools::kBrandVendorId);
  return text;
}
std::string DevicePart() {
  char text[16];
  std::snprintf(text, sizeof text, "DEV_%04X", tools::kBrandDeviceId);
  return text;
}

bool IsExaminedPrefix(const std::string& name) {
  std::string prefix = name.substr(0, 3);
  for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return prefix == "net" || prefix == "oem" || prefix == "ovn";
}

// A field of the first line of a section; empty when there is none.
std::string FirstLineField(HINF inf, const char* section, DWORD field, DWORD size) {
  INFCONTEXT context{};
  if (!SetupFindFirstLineA(inf, section, nullptr, &context)) return "";
  std::vector<char> text(size + 1, '\0');
  if (!SetupGetStringFieldA(&context, field, text.data(), size, nullptr)) return "";
  return text.data();
}

// Whether the INF is the brand card's: its first model's hardware ID holds
// both parts of the card's ID, and its first string is not Microsoft's.
bool IsCardInf(const std::string& path) {
  HINF inf = SetupOpenInfFileA(path.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  if (inf == INVALID_HANDLE_VALUE) return false;
  bool card = false;
  const std::string models = FirstLineField(inf, "Manufacturer", 1, 256);
  if (!models.empty()) {
    const std::string hardwareId = FirstLineField(inf, models.c_str(), 2, 256);
    if (hardwareId.find(VendorPart()) != std::string::npos && hardwareId.find(DevicePart()) != std::string::npos) {
      card = FirstLineField(inf, "Strings", 1, 256).find("Microsoft") == std::string::npos;
    }
  }
  SetupCloseInfFile(inf);
  return card;
}

// The PNF beside an INF: the first '.' and the three characters after it
// become ".PNF".
std::string PnfName(const std::string& infName) {
  const size_t dot = infName.find('.');
  if (dot == std::string::npos) return infName + ".PNF";
  std::string pnf = infName;
  pnf.replace(dot, std::min<size_t>(4, infName.size() - dot), ".PNF");
  return pnf;
}

void DeleteInFolder(const std::string& folder, const std::string& name) {
  const std::string path = folder + name;
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(path.c_str());
}

}  // namespace

int RemoveMatchingDevices(const char* className, const std::string& pattern, bool remove) {
  return tools::RemoveMatchingDevices(className, pattern, remove, 0);
}

void DeleteCardInfFiles(const std::string& folder) {
  DWORD size = 0;
  if (!SetupGetInfFileListA(folder.c_str(), INF_STYLE_WIN4, nullptr, 0, &size)) return;
  std::vector<char> list(size + 1, '\0');
  if (!SetupGetInfFileListA(folder.c_str(), INF_STYLE_WIN4, list.data(), size + 1, nullptr)) return;
  for (size_t at = 0; at < list.size() && list[at] != '\0';) {
    const std::string name(list.data() + at);
    at += name.size() + 1;
    // Only a plain name of this folder: nothing a name says may lead out of it.
    if (name.find_first_of("\\/:") != std::string::npos || name == "." || name == "..") continue;
    if (!IsExaminedPrefix(name)) continue;
    if (!IsCardInf(folder + name)) continue;
    DeleteInFolder(folder, PnfName(name));
    DeleteInFolder(folder, name);
  }
}

int Run() {
  const std::string pattern = tools::HardwareIdPattern(tools::kChipVendorId, tools::kChipDefaultDeviceId);

  const char* flag = "0";
  if (RemoveMatchingDevices("Net", pattern, true) != 0) {
    for (int wait = 0; wait < kRemovalWaits; ++wait) {
      Sleep(kRemovalWaitMs);
      if (RemoveMatchingDevices("Net", pattern, false) == 0) break;
    }
    flag = "1";
  }

  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    // The one character alone, without a terminating NUL: the installer
    // that reads the flag takes its data as exactly one byte.
    RegSetValueExA(key, kCardExistValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(flag), 1);
    RegCloseKey(key);
  }

  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, sizeof windows);
  for (const char* folder : {"\\INF\\", "\\INF\\OTHER\\", "\\INF\\INTERNET\\"})
    DeleteCardInfFiles(std::string(windows) + folder);
  return 0;
}

}  // namespace infclean
