// The main dialog's power broadcasts: a suspend puts a Tamsolib card to
// sleep, a resume wakes it, leaves the current network and rejoins its
// profile 5 s later.
#include <strings.h>

#include "platform/afx/messages/private_messages.h"
#include "platform/win32/objects/kernel_objects.h"
#include "utility/shell/main_dialog/client_api_binding.h"
#include "utility/shell/main_dialog/utility_dlg.h"
#include "utility/shell/app/utility_globals.h"

namespace {

// The card's driver is given this long to go to sleep before the system does.
constexpr DWORD kSleepSettleMs = 250;

void CallOrv(const char* name) { CallClientApi<OrvHandleFn>(name, 0, &g_hClientApi); }

}  // namespace

void CUtilityDlg::OnPowerBroadcast(WPARAM event, LPARAM) {
  if (event == PBT_APMSUSPEND) {
    g_bSuspended = true;
    m_bResumeHandled = false;
    if (!FamilyFlagF) return;
    g_bPowerTransition = true;
    CallOrv(client_api::kOrvDisassociate);
    CallOrv(client_api::kOrvGetNicGuid);
    CallOrv(client_api::kOrvNicChangeStateToSleep);
    g_bAdapterAsleep = true;
    Sleep(kSleepSettleMs);
    return;
  }
  // Every kind of resume ends the suspend (an unattended or critical one
  // too, or the checks would stay off for good), once: a user's resume
  // that follows an unattended one is the same resume.
  if (event != PBT_APMRESUMESUSPEND && event != PBT_APMRESUMECRITICAL && event != PBT_APMRESUMEAUTOMATIC) return;
  if (m_bResumeHandled) return;
  m_bResumeHandled = true;
  if (g_bPowerTransition) {
    if (g_bAdapterAsleep) {
      CallOrv(client_api::kOrvNicChangeStateToWakeup);
      g_bAdapterAsleep = false;
    }
    g_bPowerTransition = false;
  }
  const std::string name = m_strCurrentNetworkName;
  WirelessProfile profile;
  if (FindProfile([&](const WirelessProfile& p) { return strcasecmp(p.szSsid, name.c_str()) == 0; }, &profile)) {
    if (CallClientApiVoid<LeaveNetworkFn>(client_api::kLeaveNetwork, g_hClientApi, &profile))
      SendMessage(WM_CONNECTION_NOTICE, 2, 0);
    SetTimer(kResumeTimer, kResumeRejoinDelayMs);
  } else {
    g_bSuspended = false;
  }
}

void CUtilityDlg::RejoinAfterResume() {
  const std::string name = m_strCurrentNetworkName;
  WirelessProfile profile;
  if (FindProfile([&](const WirelessProfile& p) { return strcasecmp(p.szSsid, name.c_str()) == 0; }, &profile))
    m_statusPage.JoinProfile(&profile, false);
  g_bSuspended = false;
}
