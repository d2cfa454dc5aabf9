// The adapter searches on both system families, the adapter library's
// binding, the options that record the current adapter, and the removal
// decision; see utility_dlg.h.
#include <cstring>
#include <string>

#include "platform/win32/iphelper/ip_helper.h"
#include "platform/win32/objects/kernel_objects.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/setupapi/setupapi_devices.h"
#include "utility/shell/main_dialog/adapter_library_table.h"
#include "utility/shell/main_dialog/client_api_binding.h"
#include "utility/shell/main_dialog/utility_dlg.h"
#include "utility/shell/app/utility_globals.h"

namespace {

// Finds a supported network adapter, opens it through its library and notices when it is gone.
// FindAdapterNT walks the IP helper's adapter list and FindAdapter9x the present devices of the
// "Net" class; both match a PnP instance ID against the adapter table and load the row's library.
// Opening yields g_hClientApi, after which the card and its VenFlag are recorded under the user's
// options key, the pages are told and the status watch starts. CheckAdapterRemoved later decides
// whether that adapter has left, and clears m_bAdapterOpened so that a new search can open one
// again.
typedef int (*DeviceRemovedFn)(const char* card);
constexpr char kDeviceRemoved[] = "DeviceRemoved";
constexpr size_t kTextBufferSize = 260;
constexpr size_t kEnumValueSize = 1024;
constexpr size_t kDriverInstanceLength = 4;

constexpr char kOptionsKey[] = "Software\\Orvane\\OrvaneWireless\\";
constexpr char kConnectionKeyPrefix[] =
    "SYSTEM\\ControlSet001\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";
constexpr char kConnectionKeySuffix[] = "\\Connection";
constexpr char kEnumKeyPrefix[] = "Enum\\";

// A REG_SZ (or any) value read into a zero-filled buffer of `size` bytes;
// false when it is absent.
bool ReadText(HKEY key, const char* name, size_t size, std::string& out) {
  // The extra byte keeps the text terminated even when the value fills all `size` bytes without a
  // terminator of its own. A value longer than `size` makes the query fail, which counts as absent
  // and leaves `out` untouched.
  std::string buffer(size + 1, '\0');
  DWORD length = static_cast<DWORD>(size);
  if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &length) !=
      ERROR_SUCCESS)
    return false;
  out.assign(buffer.c_str());
  return true;
}

bool WriteText(HKEY key, const char* name, const std::string& text) {
  // The stored length counts the terminator, as REG_SZ requires: "0003" is written as five bytes.
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

// Opens the key, creating it when it does not exist yet. The caller closes the handle; nullptr
// means failure.
HKEY CreateOptionsKey() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return nullptr;
  return key;
}

}  // namespace

void CUtilityDlg::FindAdapterNT() {
  ULONG size = 0;
  // The first call only asks for the size. Any answer other than an overflow, such as no adapters
  // at all, ends the search without telling the pages anything.
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW) return;
  auto* list = static_cast<IP_ADAPTER_INFO*>(std::calloc(1, size));
  if (list == nullptr) return;
  if (GetAdaptersInfo(list, &size) != ERROR_SUCCESS) {
    std::free(list);
    return;
  }

  const AdapterLibraryRow* matched = nullptr;
  std::string adapterName;
  for (const IP_ADAPTER_INFO* adapter = list; adapter != nullptr; adapter = adapter->Next) {
    const std::string path = std::string(kConnectionKeyPrefix) + adapter->AdapterName + kConnectionKeySuffix;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    std::string pnpInstanceId;
    // A missing value leaves the text empty, and an empty ID contains none of the table's
    // patterns, so this adapter is passed over.
    ReadText(key, "PnpInstanceID", kTextBufferSize, pnpInstanceId);
    m_strPnpInstanceID = pnpInstanceId;
    RegCloseKey(key);
    // Cleared for each candidate, so that flags from an earlier match do not survive when this one
    // matches no row.
    ClearFamilyFlags();
    matched = MatchAdapterLibraryRow(m_strPnpInstanceID.c_str());
    if (matched != nullptr) {
      g_hAdapterLibrary = LoadLibrary(matched->libraryNT);
      adapterName = adapter->AdapterName;
      m_strCurCard = adapterName;
      SetFamilyFlags(*matched);
      m_nVenFlag = matched->venFlag;
      break;
    }
  }

  // Only the Tamsolib row sets FamilyFlagF, so on this path an adapter matched by another row has
  // its library loaded but is not opened here. The 9x search has no such condition.
  if (FamilyFlagF && g_hAdapterLibrary != nullptr && !m_bAdapterOpened) {
    m_bAdapterOpened = true;
    OpenAPIFn openApi = win32::ProcAddress<OpenAPIFn>(g_hAdapterLibrary, client_api::kOpenAPI);
    if (openApi != nullptr) {
      g_hClientApi = openApi(adapterName.c_str());
      // This search reads no description, so an empty DeviceDesc replaces whatever an earlier run
      // stored.
      SaveCurrentCard(adapterName, m_strPnpInstanceID, "");
      TellPagesAdapterArrived();
      StartStatusWatch();
      SaveVenFlag(m_nVenFlag);
    }
  } else {
    m_bAdapterOpened = false;
    TellPagesAdapterRemoved();
  }
  std::free(list);
}

void CUtilityDlg::FindAdapter9x() {
  GUID classGuid{};
  DWORD classCount = 0;
  HDEVINFO devices = nullptr;
  if (SetupDiClassGuidsFromName("Net", &classGuid, 1, &classCount) && classCount > 0)
    devices = SetupDiGetClassDevs(&classGuid, nullptr, nullptr, DIGCF_PRESENT);
  // The handle is still nullptr when the class lookup failed, while a failed device query gives
  // INVALID_HANDLE_VALUE; both have to be ruled out.
  if (devices != nullptr && devices != INVALID_HANDLE_VALUE) {
    SP_DEVINFO_DATA device;
    for (DWORD index = 0;; ++index) {
      std::memset(&device, 0, sizeof device);
      // SetupAPI rejects the structure unless its size is filled in, and the memset has just
      // zeroed it.
      device.cbSize = sizeof device;
      if (!SetupDiEnumDeviceInfo(devices, index, &device)) break;
      char instanceId[kTextBufferSize + 1] = {};
      if (!SetupDiGetDeviceInstanceId(devices, &device, instanceId, kTextBufferSize, nullptr)) continue;
      const std::string path = std::string(kEnumKeyPrefix) + instanceId;
      HKEY key = nullptr;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        m_strPnpInstanceID = instanceId;
        std::string driver, description;
        // The card is named by the last four characters of the driver value: "Net\0003" has eight,
        // so the substring from position 4 gives "0003". A value of four characters or fewer is
        // kept whole.
        if (ReadText(key, "Driver", kEnumValueSize, driver))
          m_strCurCard = driver.size() > kDriverInstanceLength ? driver.substr(driver.size() - kDriverInstanceLength)
                                                               : driver;
        if (ReadText(key, "DeviceDesc", kEnumValueSize, description)) m_strDeviceDesc = description;
        RegCloseKey(key);
      }
      ClearFamilyFlags();
      const AdapterLibraryRow* matched = MatchAdapterLibraryRow(m_strPnpInstanceID.c_str());
      if (matched == nullptr) continue;
      g_hAdapterLibrary = LoadLibrary(matched->library9x);
      SetFamilyFlags(*matched);
      m_nVenFlag = matched->venFlag;
      // The key was closed above, so it is opened again for this one value. When VendorDesc is
      // absent, the DeviceDesc text read earlier stays.
      if (matched->vendorDescription &&
          RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        std::string vendor;
        if (ReadText(key, "VendorDesc", kEnumValueSize, vendor)) m_strDeviceDesc = vendor;
        RegCloseKey(key);
      }
      break;
    }
    SetupDiDestroyDeviceInfoList(devices);
  }

  if (g_hAdapterLibrary != nullptr && !m_bAdapterOpened) {
    m_bAdapterOpened = true;
    OpenAPIFn openApi = win32::ProcAddress<OpenAPIFn>(g_hAdapterLibrary, client_api::kOpenAPI);
    if (openApi == nullptr) return;
    g_hClientApi = openApi(m_strCurCard.c_str());
    SaveCurrentCard(m_strCurCard, m_strPnpInstanceID, m_strDeviceDesc);
    TellPagesAdapterArrived();
    StartStatusWatch();
    SaveVenFlag(m_nVenFlag);
  } else {
    m_bAdapterOpened = false;
    TellPagesAdapterRemoved();
  }
}

// An empty card name writes nothing, so the previous record stays. The values are written in order
// and the first failure stops the rest, so false can also mean a partly updated record.
bool CUtilityDlg::SaveCurrentCard(const std::string& curCard, const std::string& pnpInstanceId,
                                  const std::string& deviceDesc) {
  if (curCard.empty()) return false;
  HKEY key = CreateOptionsKey();
  if (key == nullptr) return false;
  const bool written = WriteText(key, "CurCard", curCard) && WriteText(key, "PnpInstanceID", pnpInstanceId) &&
                       WriteText(key, "DeviceDesc", deviceDesc);
  RegCloseKey(key);
  return written;
}

bool CUtilityDlg::SaveVenFlag(unsigned venFlag) {
  HKEY key = CreateOptionsKey();
  if (key == nullptr) return false;
  // The copy gives the registry exactly the four bytes of a REG_DWORD.
  const DWORD value = venFlag;
  const bool written =
      RegSetValueExA(key, "VenFlag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
      ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

// The status thread's stop event, then the thread itself.
void CUtilityDlg::StartStatusWatch() {
  // Created once and reused by later starts; it resets itself after releasing one wait and begins
  // unsignalled.
  if (m_hStatusStopEvent == nullptr) m_hStatusStopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  StartStatusThread();
}

bool CUtilityDlg::CheckAdapterRemoved() {
  // Starts as removed, so without the library or its export the decision rests on the search below
  // alone.
  int removed = 1;
  DeviceRemovedFn deviceRemoved =
      m_hTamsostat != nullptr ? win32::ProcAddress<DeviceRemovedFn>(m_hTamsostat, kDeviceRemoved) : nullptr;
  if (deviceRemoved != nullptr) {
    char card[kTextBufferSize] = {};
    // The array is zero-filled and its last byte is never written, so a longer name is cut to 259
    // characters and stays terminated.
    std::strncpy(card, m_strCurCard.c_str(), sizeof card - 1);
    removed = deviceRemoved(card);
  }
  int found = 0;
  if (g_hAdapterLibrary != nullptr) {
    OrvHandleFn findMyAdapter = win32::ProcAddress<OrvHandleFn>(g_hAdapterLibrary, client_api::kOrvFindMyAdapter);
    if (findMyAdapter != nullptr) {
      found = findMyAdapter(&g_hClientApi);
      // The adapter still answers, so it is not reported as removed now; the timer has the
      // question asked again later.
      if (found != 0) SetTimer(kRemovalRecheckTimer, kRemovalRecheckDelayMs);
    }
  }
  if (g_hAdapterLibrary == nullptr || removed == 0 || found != 0) return false;
  // While the adapter sleeps the connection is left open, yet the result is still true.
  if (!g_bAdapterAsleep && m_bAdapterOpened) {
    m_bAdapterOpened = false;
    CallClientApi<CloseAPIFn>(client_api::kCloseAPI, 0, &g_hClientApi);
    m_statusPage.LookUpFindNetworksAgain();
    m_strCurrentNetworkName.clear();
  }
  return true;
}
