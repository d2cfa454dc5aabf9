// The chip's hardware cipher: frames are encrypted on transmit and
// decrypted on receive with the keys of the key table (machine/cipher/key_table.h),
// as the security configuration register (0xB0) enables it: bit 0 the
// default-key mode, bit 1 transmit encryption, bit 2 receive decryption.
//
// The key of a frame. An entry takes part when its configuration has bit
// 15, a key type the chip knows (1 WEP-40, 5 WEP-104, 2 TKIP, 4 CCMP) and
// either the default-key bit or a MAC address that is not all zero (a
// cleared entry has neither). In the default-key mode the entry is the
// default-key entry whose key id is the frame's (IV byte 3, bits 6-7).
// Otherwise a frame to a group address takes the entry at the broadcast
// address with the frame's key id, any other frame the entry at the peer's
// address (transmit: address 1; receive: address 2).
//
// Transmit. A frame whose descriptor asks for encryption (word 0 bit 15
// clear) and whose Protected bit is set carries its IV behind the header
// (put there by the driver); the chip encrypts its body and appends the
// ICV (WEP, TKIP: the per-packet key of the temporal key, address 2 and the
// TSC; the Michael MIC is the driver's) or the CCMP MIC. A frame no entry
// serves is not sent (it fails): nothing Protected leaves in the clear.
//
// Receive. A Protected data frame with a good FCS is decrypted in place:
// the header, IV and trailer bytes stay where they were (the trailer as
// received), the Protected bit stays set. A frame that fails (no entry,
// too short, ICV or MIC mismatch) is left as received and its descriptor
// gets the ICV-error bit. Management frames pass as received (the
// shared-key exchange's third frame is the driver's). The TKIP engine
// serves individually addressed frames only: a TKIP frame to a group
// address is received as it came (for the driver to decrypt) and is not
// sent (it fails).
#pragma once

#include <cstdint>
#include <vector>

#include "machine/cipher/key_table.h"

namespace machine {

namespace chip {
constexpr uint8_t kSecurityDefaultKeyMode = 1u << 0;
constexpr uint8_t kSecurityEncrypt = 1u << 1;
constexpr uint8_t kSecurityDecrypt = 1u << 2;
}  // namespace chip

enum class HardwareCipher {
  kPassed,     // not the key table's: the frame as it was
  kDone,       // encrypted or decrypted
  kFailed,     // transmit: not sent; receive: the ICV-error bit
};

HardwareCipher KeyTableEncrypt(const KeyTable& keys, uint8_t securityConfig, std::vector<uint8_t>& mpdu);
HardwareCipher KeyTableDecrypt(const KeyTable& keys, uint8_t securityConfig, std::vector<uint8_t>& mpdu);

}  // namespace machine
