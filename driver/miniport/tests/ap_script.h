// Test helper: the script of an access point on the machine's air that
// differs from the defaults only in its SSID, its BSSID and its channel.
#pragma once

#include <algorithm>

#include "machine/air/peers/peer_script.h"
#include "platform/kernel/ndis/ndis.h"

namespace miniport_testing {

inline machine::air::PeerScript ApScript(const char* ssid, const UCHAR* bssid, unsigned channel) {
  machine::air::PeerScript script;
  script.ssid = ssid;
  std::copy(bssid, bssid + 6, script.address.begin());
  script.channel = channel;
  return script;
}

}  // namespace miniport_testing
