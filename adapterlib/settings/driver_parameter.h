// The library's copies of the driver's settings in the registry. A setter of
// a persistent setting sends its OID and also writes the value, as text,
// into the driver's registry parameter of the same name under the selected
// adapter's driver key, which the driver reads at its next initialisation;
// the text also becomes the default of the parameter's Ndi\Params key.
#pragma once

#include <cstdint>

namespace tamsolib {

// Where a parameter's value lives.
enum DriverParameterMode : uint32_t {
  kParameterAbsoluteKey = 3,  // an absolute key below HKEY_LOCAL_MACHINE
  kParameterDriverKey = 4,    // the adapter's driver key, below the device-class root key
};

// Read types: 1 (what every caller uses) is the driver key's value, else the
// fallback subkey's; 2 the fallback subkey's; 0 the Ndi\Params default.
enum DriverParameterReadType : int {
  kReadParamsDefault = 0,
  kReadValueOrFallback = 1,
  kReadFallback = 2,
};

class DriverParameter {
 public:
  // Copies the texts (longer ones are cut to their field) and sets the mode;
  // a null fallback subkey leaves the descriptor without one.
  void Init(uint32_t mode, const char* key, const char* fallbackSubkey, const char* valueName);
  // Reads the value as text into `out` (`*length` bytes, updated to the
  // size read); a value found nowhere reads as the empty text.
  void Read(int readType, char* out, uint32_t* length) const;
  // Writes the text as REG_SZ of its length without the NUL.
  void Write(const char* text) const;

  uint32_t Mode() const { return m_mode; }
  const char* Key() const { return m_key; }
  const char* ValueName() const { return m_valueName; }
  const char* FallbackSubkey() const { return m_fallback; }

 private:
  uint32_t m_mode = 0;
  char m_key[300] = {};
  char m_fallbackSubkey[100] = {};
  const char* m_fallback = nullptr;
  char m_valueName[100] = {};
};

// The class root below HKEY_LOCAL_MACHINE that driver keys are relative to.
inline constexpr char kDeviceClassRoot[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\";
inline constexpr char kFallbackSubkey[] = "defaults";

// The library's named parameters, in this order; see BuildDriverParameterTable.
enum DriverParameterId : int {
  kParamShowIcon, kParamRFOff, kParamDedicateProbe, kParamEnable802_1x, kParamWirelessMode,
  kParamAdhocWirelessMode, kParamNetworkType, kParamSSID, kParamFragThresh, kParamRTSThresh,
  kParamPowerSaveMode, kParamChannel, kParamDataRate, kParamRateSetting1, kParamRateSetting2,
  kParamRateSetting5_5, kParamRateSetting11, kParamRateSetting6, kParamRateSetting9,
  kParamRateSetting12, kParamRateSetting18, kParamRateSetting24, kParamRateSetting36,
  kParamRateSetting48, kParamRateSetting54, kParamPreambleMode, kParamAH_BcnIntv, kParamAutoRateSel,
  kParamDefaultEncAlgorithm, kParamBssid, kParamChannelPlan, kParamChnlPlanCountry, kParamDtimPeriod,
  kParamAuthentAlg, kParamDataEncAlg, kParamEncAlgorithm, kParamDefaultKeyID, kParamDefaultKey0,
  kParamDefaultKey1, kParamDefaultKey2, kParamDefaultKey3, kParamDefaultKeyW0, kParamDefaultKeyW1,
  kParamDefaultKeyW2, kParamDefaultKeyW3, kParamActingAsAp, kParamLiveTime, kParamForcedDataRate,
  kParamWirelessMode4ScanList,
  kDriverParameterCount  // 49
};

// The descriptors, empty (empty keys: reads give the empty text, writes do
// nothing) until BuildDriverParameterTable has run.
extern DriverParameter g_DriverParameters[kDriverParameterCount];

// Defines every descriptor for the adapter selected now (SelectedAdapter);
// runs after each successful selection, before the first setter.
void BuildDriverParameterTable();

}  // namespace tamsolib
