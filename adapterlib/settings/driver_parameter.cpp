// The driver-parameter descriptors, their registry reads and writes and the
// library's table of them; see driver_parameter.h.
#include "adapterlib/settings/driver_parameter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "adapterlib/adapter/selected_adapter.h"
#include "platform/win32/registry/registry.h"

namespace tamsolib {

// Keeps the driver's settings as registry text through a table of descriptors, each holding a key,
// a value name and a mode that decides where reads and writes go. BuildDriverParameterTable copies
// the selected adapter's driver key into them, so a later change of SelectedAdapter reaches them
// only when it runs again. No lock is taken here and no registry failure is reported: a failed
// read leaves the empty text, a failed write passes silently.
SelectedAdapterTexts SelectedAdapter = {};
DriverParameter g_DriverParameters[kDriverParameterCount];

namespace {

// Queries a REG_SZ value into the caller's buffer; the first byte is cleared
// first so that a missing value reads as the empty text. The result is
// always NUL-terminated inside the buffer.
bool QueryText(HKEY key, const char* subkey, const char* valueName, char* out, uint32_t* length) {
  // A zero length would leave no room for out[0], and the *length - 1 further down would wrap
  // around.
  if (*length == 0) return false;
  out[0] = '\0';
  HKEY opened = nullptr;
  if (subkey != nullptr && RegOpenKeyExA(key, subkey, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  DWORD size = *length;
  const LONG result = RegQueryValueExA(opened ? opened : key, valueName, nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(out), &size);
  if (opened) RegCloseKey(opened);
  // On failure *length still holds the buffer's size, so callers have to judge by the text and not
  // by the length.
  if (result != ERROR_SUCCESS) {
    out[0] = '\0';
    return false;
  }
  // A value stored without its NUL, or one that fills the buffer, is cut
  // so the caller always gets a terminated text.
  if (size >= *length) size = *length - 1;
  // For a 100-byte buffer the index is at most 99. "abc" gives a length of 3 when it was stored
  // without its NUL and 4 when stored with it.
  out[size] = '\0';
  *length = size;
  return true;
}

// The text must not be null; Write checks that before it calls.
void SetText(HKEY key, const char* valueName, const char* text) {
  RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text)));
}

// snprintf cuts a long text to the field and still terminates it; null becomes the empty text.
void CopyText(char* field, size_t size, const char* text) {
  std::snprintf(field, size, "%s", text != nullptr ? text : "");
}

}  // namespace

void DriverParameter::Init(uint32_t mode, const char* key, const char* fallbackSubkey, const char* valueName) {
  CopyText(m_key, sizeof m_key, key);
  CopyText(m_fallbackSubkey, sizeof m_fallbackSubkey, fallbackSubkey);
  // Points into this object's own array, so a plain copy of a descriptor would still refer to the
  // source's text. Null sends Read to the Ndi\Params default instead.
  m_fallback = fallbackSubkey != nullptr ? m_fallbackSubkey : nullptr;
  CopyText(m_valueName, sizeof m_valueName, valueName);
  m_mode = mode;
}

void DriverParameter::Read(int readType, char* out, uint32_t* length) const {
  if (out == nullptr || length == nullptr || *length == 0) return;
  out[0] = '\0';
  if (m_key[0] == '\0') return;  // no adapter selected yet
  if (m_mode == kParameterAbsoluteKey) {
    QueryText(HKEY_LOCAL_MACHINE, m_key, m_valueName, out, length);
    return;
  }
  if (m_mode != kParameterDriverKey) return;
  HKEY classRoot = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDeviceClassRoot, 0, KEY_READ, &classRoot) != ERROR_SUCCESS) return;
  // With the value name "Channel", the three places are the driver key itself, its "defaults"
  // subkey and its "Ndi\Params\Channel" subkey, all relative to the class root.
  const std::string driverKey = m_key;
  const std::string fallbackKey = driverKey + "\\" + m_fallbackSubkey;
  const std::string paramsKey = driverKey + "\\Ndi\\Params\\" + m_valueName;
  const uint32_t room = *length;
  auto readFallbackOrDefault = [&] {
    *length = room;
    // The two sources exclude each other: when a fallback subkey is set but lacks the value, the
    // result is empty and the Ndi\Params default is not tried.
    if (m_fallback != nullptr) {
      QueryText(classRoot, fallbackKey.c_str(), m_valueName, out, length);
    } else {
      QueryText(classRoot, paramsKey.c_str(), "default", out, length);
    }
  };
  switch (readType) {
    case kReadValueOrFallback:
      if (!QueryText(classRoot, driverKey.c_str(), m_valueName, out, length)) readFallbackOrDefault();
      break;
    case kReadFallback:
      readFallbackOrDefault();
      break;
    case kReadParamsDefault:
      QueryText(classRoot, paramsKey.c_str(), "default", out, length);
      break;
    default:
      QueryText(classRoot, fallbackKey.c_str(), m_valueName, out, length);
      break;
  }
  RegCloseKey(classRoot);
}

void DriverParameter::Write(const char* text) const {
  if (text == nullptr || m_key[0] == '\0') return;
  if (m_mode == kParameterAbsoluteKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_key, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
    SetText(key, m_valueName, text);
    RegCloseKey(key);
    return;
  }
  if (m_mode != kParameterDriverKey) return;
  HKEY classRoot = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDeviceClassRoot, 0, KEY_ALL_ACCESS, &classRoot) != ERROR_SUCCESS) return;
  HKEY driverKey = nullptr;
  // The driver key and the description key are written independently; failing to open one does not
  // hold back the other.
  if (RegOpenKeyExA(classRoot, m_key, 0, KEY_WRITE, &driverKey) == ERROR_SUCCESS) {
    SetText(driverKey, m_valueName, text);
    RegCloseKey(driverKey);
  }
  // The parameter's description key takes the text as its unnamed value,
  // when the parameter has one.
  const std::string paramsKey = std::string(m_key) + "\\Ndi\\Params\\" + m_valueName;
  HKEY params = nullptr;
  if (RegOpenKeyExA(classRoot, paramsKey.c_str(), 0, KEY_WRITE, &params) == ERROR_SUCCESS) {
    SetText(params, nullptr, text);
    RegCloseKey(params);
  }
  RegCloseKey(classRoot);
}

void BuildDriverParameterTable() {
  // The order must match DriverParameterId, because the enum value picks the name; a swapped pair
  // would send two settings to each other's registry values.
  static constexpr const char* kNames[kDriverParameterCount] = {
      "ShowIcon", "RFOff", "DedicateProbe", "Enable802_1x", "WirelessMode", "AdhocWirelessMode",
      "NetworkType", "SSID", "FragThresh", "RTSThresh", "PowerSaveMode", "Channel", "DataRate",
      "RateSetting1", "RateSetting2", "RateSetting5_5", "RateSetting11", "RateSetting6", "RateSetting9",
      "RateSetting12", "RateSetting18", "RateSetting24", "RateSetting36", "RateSetting48", "RateSetting54",
      "PreambleMode", "AH_BcnIntv", "AutoRateSel", "DefaultEncAlgorithm", "Bssid", "ChannelPlan",
      "ChnlPlanCountry", "DtimPeriod", "AuthentAlg", "DataEncAlg", "EncAlgorithm", "DefaultKeyID",
      "DefaultKey0", "DefaultKey1", "DefaultKey2", "DefaultKey3", "DefaultKeyW0", "DefaultKeyW1",
      "DefaultKeyW2", "DefaultKeyW3", "ActingAsAp", "LiveTime", "ForcedDataRate", "WirelessMode4ScanList"};
  g_DriverParameters[kParamShowIcon].Init(kParameterAbsoluteKey, "Software\\ZpxWake", kFallbackSubkey,
                                          kNames[kParamShowIcon]);
  // Starting after kParamShowIcon relies on it being the first id. While the driver key is empty
  // these descriptors ignore reads and writes, but ShowIcon works, as its key does not depend on
  // the adapter.
  for (int i = kParamShowIcon + 1; i < kDriverParameterCount; ++i)
    g_DriverParameters[i].Init(kParameterDriverKey, SelectedAdapter.driverKey, kFallbackSubkey, kNames[i]);
}

}  // namespace tamsolib
