// tamsohost scan: asks a running machine's card for a site survey through
// the OID path the operating system's wireless service takes (the
// BSSID-list scan, the vendor scan state until the survey has ended, the
// BSSID-list query) and prints the networks it lists: SSID, BSSID,
// channel, signal and security.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "hostlink/oid_client.h"

namespace machine {

struct ScannedBss {
  std::array<uint8_t, 6> bssid{};
  std::string ssid;      // the bytes as listed
  unsigned channel = 0;  // 0: a frequency that is no channel
  int32_t rssiDbm = 0;
  std::string security;  // open, WEP, WPA, WPA2, or "privacy" (short entries)
};

// Takes apart a BSSID-list answer in either entry format (104-byte
// entries, or entries with their elements). False, with `error` set, for
// an answer whose count or entry lengths do not fit its bytes.
bool DecodeBssidList(const std::vector<uint8_t>& answer, std::vector<ScannedBss>& out, std::string& error);

// The scan request, the wait until the card's survey has ended (at most
// `limit`), then the list query. False with `error` set when the card or
// the machine refused or did not answer.
bool ScanCard(hostlink::OidClient& client, uint32_t slot, std::chrono::milliseconds limit, std::vector<ScannedBss>& out,
              std::string& error);

// One line per network under a header; SSID bytes outside printable ASCII
// are shown as \xNN.
std::string FormatScan(uint32_t slot, const std::vector<ScannedBss>& list);

// The command: tamsohost scan <description> [--slot <n>]; its exit status.
int ScanCommand(int argc, char** argv);

}  // namespace machine
