// The device's texts over SetupAPI and the registry.
#include "adapterlib/adapter/device_properties.h"

#include <cctype>
#include <cstring>

namespace tamsolib {

// Reads device and registry texts into bounded buffers and gives an empty string on failure, so
// callers test for emptiness and not for error codes. OpenPresentNetDevices supplies the device
// set and class root these reads start from.
std::string DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property) {
  char buffer[1001] = {};
  DWORD type = 0, size = 0;
  if (!SetupDiGetDeviceRegistryPropertyA(set, data, property, &type, reinterpret_cast<BYTE*>(buffer), 1000, &size))
    return {};
  return std::string(buffer);  // a multi-string's first entry
}

std::string RegistryText(HKEY key, const char* name, DWORD capacity) {
  std::string buffer(capacity + 1, '\0');
  DWORD size = capacity;
  if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
    return {};
  // Registry data may come with or without a terminator: "abc" stored as four bytes or as three
  // gives a length of 3 either way.
  buffer.resize(strnlen(buffer.data(), size));
  return buffer;
}

std::string LowerCase(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool OpenPresentNetDevices(HDEVINFO* set, HKEY* classRoot) {
  GUID net{};
  DWORD required = 0;
  if (!SetupDiClassGuidsFromNameA("Net", &net, 1, &required) || required == 0) return false;
  *set = SetupDiGetClassDevsA(&net, nullptr, nullptr, DIGCF_PRESENT);
  if (*set == INVALID_HANDLE_VALUE || !*set) return false;
  *classRoot = SetupDiOpenClassRegKey(nullptr, KEY_READ);
  // This call reports failure as INVALID_HANDLE_VALUE, not null. The device set is already open by
  // then and must be released here.
  if (*classRoot == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE)) {
    SetupDiDestroyDeviceInfoList(*set);
    return false;
  }
  return true;
}

}  // namespace tamsolib
