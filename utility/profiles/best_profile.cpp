// The best-profile choice; see best_profile.h.
#include "utility/profiles/best_profile.h"

#include <cstdlib>

namespace best_profile {

int Choose(const std::vector<Candidate>& candidates, bool autoConnectOnly, const std::string& currentSsid) {
  int best = -1;
  // Starting at the out-of-range magnitude with a strict comparison means a choice by strength
  // must be below 91, and the earlier of equals stays: signals -60, -45, -45 give index 1.
  int bestMagnitude = kOutOfRangeMagnitude;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    const int magnitude = std::abs(c.signal);
    if (magnitude == kOutOfRangeMagnitude || c.ssid == currentSsid) continue;
    if (autoConnectOnly) {
      if (c.autoConnect) return static_cast<int>(i);
    } else if (magnitude < bestMagnitude) {
      best = static_cast<int>(i);
      bestMagnitude = magnitude;
    }
  }
  return best;
}

}  // namespace best_profile
