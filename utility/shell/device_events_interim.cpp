// The main dialog's power broadcasts and its status thread in their first
// form: the broadcasts record the last event; the status thread is not
// started. The suspend and resume handling and the status thread (address
// changes turned into connection notices) take these bodies over.
#include "utility/shell/utility_dlg.h"

void CUtilityDlg::OnPowerBroadcast(WPARAM event, LPARAM) { m_requests.lastPowerEvent = event; }

void CUtilityDlg::StartStatusThread() {}
