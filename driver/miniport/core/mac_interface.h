// The MAC state and calls the miniport core reads and makes (join state,
// access-point hooks, power-save and 802.11h flags), until the MAC layer's
// own headers take them over.
#pragma once

#include "driver/mac/node/ap_mode.h"
#include "driver/mac/mgmt/mgmt_state.h"
#include "platform/kernel/ndis/ndis.h"

struct AdapterContext;

// The management group (MLME state, BSS lists, survey) comes from the MAC
// layer's own header.
struct MacState : MgmtState {
  UCHAR LinkUp;
  UCHAR IbssLinkUp;
  // ActingAsAp is the registry setting of that name (RegistrySettings).
  UCHAR SurveyRunning;
  UCHAR AdhocPsWakeFlag;     // ad hoc power save: wake the RF for queued sends
  UCHAR PowerSavePending;    // pending power-save change
  UCHAR AuthAutoFallback;    // shared-key authentication falls back to open
  UCHAR AdhocAdaptiveSuspended;  // adaptive mechanisms suspended in ad hoc
  UCHAR ConnectedOnIbssState;    // working copy of the ConnectedOnIBSS setting
  UCHAR IbssChosen;  // an IBSS network was chosen (started or joined); cleared on disconnect
};

// TRUE while a join (authentication and association) is in progress.
BOOLEAN MacIsJoinInProgress(AdapterContext* Adapter);
// The access point's send hooks (MacApHoldPacket, MacApStationReachable)
// are in driver/mac/node/ap_mode.h.
