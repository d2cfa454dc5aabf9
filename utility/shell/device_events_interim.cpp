// The main dialog's device and power broadcasts in their first form: they
// record the last event of each and the device a device-interface event
// names. The device and power handling (the adapter search after an
// arrival, the removal decision, suspend and resume) takes these bodies
// over.
#include <cstddef>
#include <cstring>

#include "utility/shell/utility_dlg.h"

namespace {

constexpr size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);

}  // namespace

void CUtilityDlg::OnDeviceChange(WPARAM event, LPARAM data) {
  m_requests.lastDeviceEvent = event;
  m_requests.lastDeviceName.clear();
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE || header->dbch_size <= kNameOffset)
    return;
  // The name ends at its NUL or at the end of the record, whichever comes first.
  const char* name = reinterpret_cast<const char*>(data) + kNameOffset;
  m_requests.lastDeviceName.assign(name, strnlen(name, header->dbch_size - kNameOffset));
}

void CUtilityDlg::OnPowerBroadcast(WPARAM event, LPARAM) { m_requests.lastPowerEvent = event; }
