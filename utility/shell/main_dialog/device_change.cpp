// The main dialog's device broadcasts: an arrival of any device searches
// for the adapter again while none is open, a completed removal asks the
// removal decision and tells the pages when the adapter is gone.
//
// An adapter whose library could not open it (OpenAPI answered that it
// failed: the card did not answer, as when its machine was not running
// yet) counts as none open here, so that its arrival is taken up.
#include "adapterlib/client/client_api.h"
#include "platform/win32/objects/kernel_objects.h"
#include "utility/shell/main_dialog/utility_dlg.h"
#include "utility/shell/app/utility_globals.h"

namespace {

// The arrived device's driver needs time to come up before the search
// finds it; longer when the system is coming back from a suspend.
constexpr DWORD kArrivalDelayMs = 2500;
constexpr DWORD kArrivalDelayAfterResumeMs = 5000;

}  // namespace

void CUtilityDlg::OnDeviceChange(WPARAM event, LPARAM) {
  if (event == DBT_DEVICEARRIVAL) {
    if (m_bAdapterOpened && g_hClientApi != kOpenApiFailed) return;
    m_bAdapterOpened = false;
    Sleep(g_bPowerTransition ? kArrivalDelayAfterResumeMs : kArrivalDelayMs);
    if (m_osVersion.dwMajorVersion == 4) FindAdapter9x();
    else if (m_osVersion.dwMajorVersion == 5) FindAdapterNT();
  } else if (event == DBT_DEVICEREMOVECOMPLETE) {
    if (!CheckAdapterRemoved()) return;
    m_bAdapterOpened = false;
    m_bUserDisconnected = true;
    TellPagesAdapterRemoved();
  }
}
