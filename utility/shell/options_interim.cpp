// The options page's device-properties button in its first form: it reads
// the adapter's PnpInstanceID from the options, and, as this system has no
// device manager to open the properties with, does nothing further. The
// system's device manager (ShellExecute of its properties applet) takes
// this body over.
#include "platform/win32/registry.h"
#include "utility/shell/options_dlg.h"

void COptionsDlg::OnDeviceProperties() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Orvane\\OrvaneWireless\\", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return;
  char instance[261] = {};
  DWORD size = 260;
  RegQueryValueExA(key, "PnpInstanceID", nullptr, nullptr, reinterpret_cast<BYTE*>(instance), &size);
  RegCloseKey(key);
}
