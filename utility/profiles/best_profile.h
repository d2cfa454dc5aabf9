// The choice of the profile the automatic connection joins, over the rows
// of the profile list in list order.
#pragma once

#include <string>
#include <vector>

namespace best_profile {

// A signal magnitude of this value means the network is not in range.
inline constexpr int kOutOfRangeMagnitude = 91;

struct Candidate {
  bool autoConnect;
  std::string ssid;
  int signal;  // its magnitude is the strength, smaller is stronger
};

// autoConnectOnly: the first auto-connect candidate in range; otherwise the
// strongest in range (the earlier of equals), whatever its auto-connect
// flag. Candidates on `currentSsid` (exact text) are passed over. The index
// of the choice, or -1.
int Choose(const std::vector<Candidate>& candidates, bool autoConnectOnly, const std::string& currentSsid);

}  // namespace best_profile
