// The verdict of a reachability check; see reachability.h.
#include "utility/shell/status_page/reachability.h"

// Maps a probe to a verdict by early returns, so the first matching case wins and later tests rely
// on the earlier ones having failed.
ReachabilityVerdict JudgeReachability(const ReachabilityProbe& probe, bool suppressTips, bool wep) {
  ReachabilityVerdict verdict;
  if (!probe.connected) return verdict;
  verdict.touchesPage = true;
  if (probe.adhoc) {
    verdict.trayState = 1;
    verdict.showWorking = true;
    return verdict;
  }
  // Clearing the local copy as well lets this same verdict carry a tip: a router answer alone,
  // with a gateway address, gives 21.
  if (probe.router || probe.internet) {
    verdict.clearSuppress = true;
    suppressTips = false;
  }
  if (probe.router && probe.internet) {
    verdict.trayState = 1;
    verdict.showWorking = true;
    return verdict;
  }
  verdict.trayState = 0;
  if (suppressTips) return verdict;
  if (probe.addressInfo.szGateway[0] == '\0') verdict.tipSection = wep ? 10 : 100;
  else verdict.tipSection = probe.router ? 21 : 1;
  return verdict;
}
