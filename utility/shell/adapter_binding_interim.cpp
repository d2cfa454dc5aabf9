// The adapter searches and the removal decision in their first form. The
// searches record that they ran; the removal decision asks the presence
// library alone whether the current adapter is gone (removed when the
// library or its DeviceRemoved is missing). The adapter-library binding
// (the hardware-ID table, loading the library, opening the client API,
// Orv_FindMyAdapter and closing the client API) takes these bodies over.
#include <cstring>

#include "platform/win32/library_loader.h"
#include "utility/shell/utility_dlg.h"

namespace {

typedef int (*DeviceRemovedFn)(const char* card);
constexpr char kDeviceRemoved[] = "DeviceRemoved";
constexpr size_t kCardBufferSize = 260;

}  // namespace

void CUtilityDlg::FindAdapterNT() { m_requests.searchesNT++; }

void CUtilityDlg::FindAdapter9x() { m_requests.searches9x++; }

bool CUtilityDlg::CheckAdapterRemoved() {
  int removed = 1;
  DeviceRemovedFn deviceRemoved =
      m_hTamsostat != nullptr ? win32::ProcAddress<DeviceRemovedFn>(m_hTamsostat, kDeviceRemoved) : nullptr;
  if (deviceRemoved != nullptr) {
    char card[kCardBufferSize] = {};
    std::strncpy(card, m_strCurCard.c_str(), sizeof card - 1);
    removed = deviceRemoved(card);
  }
  return removed != 0;
}
