// WM_DEVICECHANGE to the registered windows; see device_change.h.
#include "platform/afx/messages/device_change.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/afx/messages/message_pump.h"
#include "platform/afx/windows/window_handles.h"
#include "platform/afx/messages/window_messages.h"

namespace afx {

// Builds one variable-length device record and sends it as WM_DEVICECHANGE to each registered
// window that still exists. The record can live in a local buffer because SendToWindow returns
// only once the message is handled or dropped. All recipients get the same record, one after
// another.
int DeliverDeviceInterfaceEvent(WPARAM event, const GUID& interfaceClass, const std::string& deviceName) {
  if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return 0;
  // The record with the name behind its fixed part, in 4-byte words as the
  // record is aligned.
  const size_t size = std::max(sizeof(DEV_BROADCAST_DEVICEINTERFACE_A),
                               offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + deviceName.size() + 1);
  // Rounds up to whole words: a size of 50 gives (50 + 3) / 4 = 13 words, or 52 bytes.
  std::vector<DWORD> storage((size + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
  auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(storage.data());
  record->dbcc_size = static_cast<DWORD>(size);
  record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  record->dbcc_classguid = interfaceClass;
  std::memcpy(reinterpret_cast<char*>(record) + offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name),
              deviceName.c_str(), deviceName.size() + 1);
  int sent = 0;
  for (HWND window : win32::DeviceInterfaceRecipients(interfaceClass)) {
    // A registration can name a window that is gone; it is not counted.
    if (LookUpWindow(window) == nullptr) continue;
    SendToWindow(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record));
    sent++;
  }
  return sent;
}

}  // namespace afx
