// The reachability check of the status page: what its worker finds (the
// adapter's addresses, the gateway's and the Internet's answers) and what
// the page makes of it (the tray state, the tips, the "working" text).
#pragma once

#include "utility/support/diagnostics/adapter_net_info.h"

// The worker's findings for the connection state it was started with.
struct ReachabilityProbe {
  bool connected = false;
  bool adhoc = false;
  bool router = false;    // the gateway answered
  bool internet = false;  // an Internet host answered (asked only after the gateway)
  AdapterAddressInfo addressInfo{};
};

// What the page shows for a probe, and the tray state it reports.
struct ReachabilityVerdict {
  int trayState = -1;          // -1 no connection, 0 a problem, 1 working
  bool touchesPage = false;    // the tips and the "working" text change
  bool showWorking = false;    // the "working" text is shown
  int tipSection = -1;         // the tips shown (0, 1, 10, 21, 100); -1 hidden
  bool clearSuppress = false;  // the tips suppression ends
};

// The first matching row: not connected; ad hoc; both answered; tips
// suppressed; no gateway address (WEP or not); a ping unanswered.
ReachabilityVerdict JudgeReachability(const ReachabilityProbe& probe, bool suppressTips, bool wep);
