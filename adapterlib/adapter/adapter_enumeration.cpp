// The adapter enumeration over SetupAPI, the registry and the SDK's ports.
#include "adapterlib/adapter/adapter_enumeration.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "adapterlib/adapter/brand_card.h"
#include "adapterlib/adapter/device_properties.h"
#include "adapterlib/driver/driver_session.h"
#include "adapterlib/sdk/sdk_glue.h"
#include "platform/win32/setupapi/cfgmgr.h"
#include "platform/win32/setupapi/setupapi_devices.h"

namespace tamsolib {

// Turns the present network devices into a bounded table of usable cards and settles on one of
// them. EnumerateAdapters takes the port names from ListSdkPortNames, walks the network class and
// fills m_records with the devices that pass its tests. DoModal runs that enumeration first, then
// chooses by count, by the default index or through the dialog, and SelectAdapterRecord copies the
// choice into SelectedAdapter. Labels reads the same table, so a record's index, its label's
// position and the default index mean the same card until the next enumeration.
int g_DefaultAdapterIndex = -1;

namespace {

constexpr DWORD kFriendlyNameProperty = 0x0C;

// Cuts a text that is too long and still terminates it, as snprintf does, so `size` must be the
// whole destination field.
void Copy(char* field, size_t size, const std::string& text) { std::snprintf(field, size, "%s", text.c_str()); }

}  // namespace

std::vector<std::string> ListSdkPortNames() {
  {
    // While a session has the SDK, it is left as it is.
    std::shared_lock<std::shared_mutex> use(g_SessionLock);
    if (!g_DriverSession.adapter) {
      if (g_SdkInitialised) {
        acExit();
        // The flag takes the result, so after a failed restart the next call goes through InitSdk
        // instead of acExit.
        g_SdkInitialised = ReinitSdk();
      } else {
        g_SdkInitialised = InitSdk();
      }
    }
  }
  std::vector<std::string> names;
  char previous[AC_PORT_NAME_SIZE] = {};
  char next[AC_PORT_NAME_SIZE] = {};
  // Each call is given the name found before it, starting from an empty one, and the copy at the
  // end of the loop moves that cursor on. The size is tested first, so at the cap the SDK is not
  // asked again.
  while (names.size() < size_t(kMaxSdkPorts) && acGetNextPortSymName(previous, next, sizeof next) == AC_OK) {
    acPortInfo info{};
    acGetPortInfo(next, &info);
    names.emplace_back(next);
    std::memcpy(previous, next, sizeof previous);
  }
  return names;
}

int CountSdkPorts() {
  GUID net{};
  DWORD required = 0;
  // Tested first, so that without the class the SDK is neither started nor restarted just to be
  // counted.
  if (!SetupDiClassGuidsFromNameA("Net", &net, 1, &required) || required == 0) return 0;
  return int(ListSdkPortNames().size());
}

int CAdapterSelectDlg::EnumerateAdapters() {
  // Reset before anything can fail, so a failed enumeration leaves an empty table and not the
  // count of an earlier one.
  m_count = 0;
  HDEVINFO set = nullptr;
  HKEY classRoot = nullptr;
  if (!OpenPresentNetDevices(&set, &classRoot)) return 0;
  // Fetched once, ahead of the loop, because the call may restart the SDK.
  const std::vector<std::string> ports = ListSdkPortNames();

  SP_DEVINFO_DATA data{};
  // SetupAPI rejects the structure unless its size is set beforehand.
  data.cbSize = sizeof data;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &data); ++index) {
    const std::string hardwareId = DeviceProperty(set, &data, SPDRP_HARDWAREID);
    const std::string driver = DeviceProperty(set, &data, SPDRP_DRIVER);
    // The driver text is the path of the device's key below the class root; without it there is no
    // key to open.
    if (hardwareId.empty() || driver.empty()) continue;
    HKEY driverKey = nullptr;
    if (RegOpenKeyExA(classRoot, driver.c_str(), 0, KEY_READ, &driverKey) != ERROR_SUCCESS) continue;
    const std::string interfaceId = RegistryText(driverKey, "NetCfgInstanceId", 50);
    bool bound = false;
    std::string exportPath, lowerRange;
    for (const std::string& port : ports) {
      // The comparison is exact, letter case included.
      if (port != interfaceId) continue;
      HKEY linkage = nullptr, interfaces = nullptr;
      if (RegOpenKeyExA(driverKey, "Linkage", 0, KEY_READ, &linkage) == ERROR_SUCCESS) {
        if (RegOpenKeyExA(driverKey, "NDI\\Interfaces", 0, KEY_READ, &interfaces) == ERROR_SUCCESS) {
          lowerRange = RegistryText(interfaces, "LowerRange", 100);
          exportPath = RegistryText(linkage, "Export", 299);
          // Set once both subkeys are open, even if their values are missing; an empty lower range
          // then fails the test below.
          bound = true;
          RegCloseKey(interfaces);
        }
        RegCloseKey(linkage);
      }
      break;
    }
    // The lower range must be this one word: "Ethernet" passes, a list such as "ethernet, wan"
    // does not.
    bool keep = bound && LowerCase(lowerRange) == "ethernet" && HoldsBrandHardwareId(hardwareId.c_str());
    if (keep) {
      ULONG status = 0, problem = 0;
      // A disabled card is left out: this platform has no class installer
      // that could enable it.
      keep = CM_Get_DevNode_Status(&status, &problem, data.DevInst, 0) == CR_SUCCESS && (status & DN_STARTED);
    }
    // With the table full the walk goes on, but further cards are dropped.
    if (keep && m_count < kMaxAdapterRecords) {
      AdapterRecord& r = m_records[m_count];
      std::memset(&r, 0, sizeof r);
      // The first text found wins, from the device's own name down to its class, so a record's
      // description is never empty.
      std::string description = DeviceProperty(set, &data, kFriendlyNameProperty);
      if (description.empty()) description = DeviceProperty(set, &data, SPDRP_DEVICEDESC);
      if (description.empty()) description = DeviceProperty(set, &data, SPDRP_CLASS);
      if (description.empty()) description = DeviceProperty(set, &data, SPDRP_CLASSGUID);
      if (description.empty()) description = "<Unknown Device>";
      std::string version = RegistryText(driverKey, "DriverVersion", 49);
      // The version field may therefore hold a date. ParseDriverVersion stops at the first
      // separator that is not a dot, so "7-1-2001" gives major 7 and a packed value of 0.
      if (version.empty()) version = RegistryText(driverKey, "DriverDate", 49);
      Copy(r.description, sizeof r.description, description);
      Copy(r.driverVersion, sizeof r.driverVersion, version);
      Copy(r.interfaceId, sizeof r.interfaceId, interfaceId);
      Copy(r.exportPath, sizeof r.exportPath, exportPath);
      Copy(r.driverKey, sizeof r.driverKey, driver);
      ++m_count;
    }
    // Reached by every device whose key was opened, since the `continue` statements above all come
    // before a successful open.
    RegCloseKey(driverKey);
  }
  RegCloseKey(classRoot);
  SetupDiDestroyDeviceInfoList(set);
  return m_count;
}

void SelectAdapterRecord(const AdapterRecord& record) {
  SelectedAdapter = {};
  Copy(SelectedAdapter.description, sizeof SelectedAdapter.description, record.description);
  Copy(SelectedAdapter.driverKey, sizeof SelectedAdapter.driverKey, record.driverKey);
  // The record holds 300 bytes here and the selection 100, so a path beyond 99 characters is cut.
  Copy(SelectedAdapter.exportPath, sizeof SelectedAdapter.exportPath, record.exportPath);
  Copy(SelectedAdapter.driverVersion, sizeof SelectedAdapter.driverVersion, record.driverVersion);
  Copy(SelectedAdapter.interfaceId, sizeof SelectedAdapter.interfaceId, record.interfaceId);
}

INT_PTR CAdapterSelectDlg::DoModal() {
  if (EnumerateAdapters() == 0) return 2;
  // A single card wins before the default index is looked at: with one record and a default index
  // of 3, record 0 is still selected.
  if (m_count == 1) {
    SelectAdapterRecord(m_records[0]);
    return 1;
  }
  if (g_DefaultAdapterIndex != -1) {
    // An index outside the records selects nothing.
    if (g_DefaultAdapterIndex < 0 || g_DefaultAdapterIndex >= m_count) return 2;
    SelectAdapterRecord(m_records[g_DefaultAdapterIndex]);
    return 1;
  }
  const INT_PTR result = CDialog::DoModal();
  // A dialog that could not run (no window system on this thread) chose
  // nothing, as a cancel.
  return result == -1 ? 2 : result;
}

std::vector<std::string> CAdapterSelectDlg::Labels() {
  std::vector<std::string> labels;
  // Set back to 1 on each call, so that calling again gives the same numbers.
  for (int i = 0; i < m_count; ++i) m_duplicates[i] = 1;
  for (int i = 0; i < m_count; ++i) {
    std::string label = m_records[i].description;
    // Three records named "Card" become "Card", "Card #2" and "Card #3". The search must stop at
    // the first match, because only that record's counter is raised; going on would also count
    // against the later repeats.
    for (int j = 0; j < i; ++j) {
      if (std::strcmp(m_records[j].description, m_records[i].description) != 0) continue;
      // The first record of the description counts its repeats.
      char text[230];
      std::snprintf(text, sizeof text, "%s #%d", m_records[i].description, ++m_duplicates[j]);
      label = text;
      break;
    }
    labels.push_back(label);
  }
  return labels;
}

}  // namespace tamsolib
