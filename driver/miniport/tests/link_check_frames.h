// The card's link checks on a capture: the data frames with an empty body
// the roaming timer sends to a silent BSS. An empty frame body is legal in
// 802.11, but tshark's LLC dissector calls such a frame malformed; the
// tests that judge a capture with the link checks on it leave those
// frames out of tshark's problems.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "machine/air/testing/tshark_judge.h"

namespace miniport_testing {

// The 24-byte header and the FCS.
inline constexpr unsigned long kEmptyDataFrameBytes = 28;

// tshark's problems with the capture but for the link checks the card
// (address text) sent.
inline std::vector<std::string> ProblemsBesideLinkChecks(const std::string& capture, const std::string& card,
                                                         const std::vector<std::string>& prefs = {}) {
  std::vector<std::string> linkChecks;
  for (const auto& row : machine::air::testing::TsharkFields(
           capture, {"frame.number", "frame.len", "radiotap.length"},
           "wlan.fc.type_subtype == 0x0020 && wlan.ta == " + card, prefs)) {
    if (std::stoul(row[1]) - std::stoul(row[2]) == kEmptyDataFrameBytes) linkChecks.push_back(row[0] + ":");
  }
  std::vector<std::string> problems;
  for (const std::string& p : machine::air::testing::TsharkProblems(capture, prefs)) {
    const bool linkCheck = std::any_of(linkChecks.begin(), linkChecks.end(),
                                       [&](const std::string& n) { return p.rfind(n, 0) == 0; });
    if (!linkCheck) problems.push_back(p);
  }
  return problems;
}

}  // namespace miniport_testing
