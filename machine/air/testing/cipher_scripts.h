// The scripted access point's cipher and keys as the cipher tests set them
// (machine and driver alike), and the hex texts the keys are written in.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "machine/air/peers/peer_script.h"

namespace machine::air::testing {

// The bytes of a hex text, two digits a byte.
inline std::vector<uint8_t> HexBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// WEP on data frames under default key 0.
inline void ScriptWep(PeerScript& s, std::vector<uint8_t> key) {
  s.wep = true;
  s.wepKeys[0] = std::move(key);
}

// TKIP or CCMP under the pairwise key every station shares and the group key.
inline void ScriptWpa(PeerScript& s, PeerCipher cipher, std::vector<uint8_t> pairwise, std::vector<uint8_t> group) {
  s.cipher = cipher;
  s.pairwiseKey = std::move(pairwise);
  s.groupKey = std::move(group);
}

}  // namespace machine::air::testing
