// The chip's hardware cipher through its key table (see key_table_cipher.h).
#include "machine/cipher/key_table_cipher.h"

#include <algorithm>
#include <optional>
#include <span>

#include "machine/air/ciphers/frame_ciphers.h"

namespace machine {

namespace {

using chip::kSecurityDecrypt;
using chip::kSecurityDefaultKeyMode;
using chip::kSecurityEncrypt;

// Encrypts and decrypts frames in software as the key table directs. Both entry points first pass
// through frames that are not theirs, then find an entry from the address and the IV's key id, and
// finally hand the frame to the cipher that the entry's key type names. The frame itself never
// states its cipher; only the extended-IV bit is compared with what the entry expects. No state is
// kept between calls, and the key table does its own locking.
constexpr unsigned kTypeWep40 = 1;
constexpr unsigned kTypeTkip = 2;
constexpr unsigned kTypeCcmp = 4;
constexpr unsigned kTypeWep104 = 5;
constexpr uint8_t kProtected = 0x40;
constexpr uint8_t kExtendedIv = 0x20;

bool Known(unsigned type) {
  return type == kTypeWep40 || type == kTypeTkip || type == kTypeCcmp || type == kTypeWep104;
}

// Scans from entry 0 and returns the first match, so the lower index wins among duplicates. The
// key id is compared for default and group keys but ignored for a pairwise match. Each At call
// locks separately, so the scan is not a snapshot of the whole table.
std::optional<KeyTable::Entry> EntryFor(const KeyTable& keys, bool defaultKeyMode, bool group,
                                        const uint8_t* peer, unsigned keyId) {
  for (unsigned n = 0; n < KeyTable::kEntries; ++n) {
    const KeyTable::Entry e = keys.At(n);
    if (!e.Written() || !Known(e.KeyType())) continue;
    const bool cleared = std::all_of(e.mac.begin(), e.mac.end(), [](uint8_t b) { return b == 0; });
    // An all-zero address rules out only entries without the default-key bit; a default-key entry
    // is matched by key id and may have any address.
    if (!e.DefaultKey() && cleared) continue;
    if (defaultKeyMode) {
      if (e.DefaultKey() && e.KeyId() == keyId) return e;
      continue;
    }
    if (group) {
      const bool broadcast = std::all_of(e.mac.begin(), e.mac.end(), [](uint8_t b) { return b == 0xFF; });
      if (broadcast && e.KeyId() == keyId) return e;
    } else if (std::equal(e.mac.begin(), e.mac.end(), peer)) {
      return e;
    }
  }
  return std::nullopt;
}

// The entry serving the frame, by the rules of the header: the peer's
// address is address 1 on transmit, address 2 on receive.
std::optional<KeyTable::Entry> EntryOfFrame(const KeyTable& keys, uint8_t securityConfig,
                                            const std::vector<uint8_t>& mpdu, size_t header, bool transmit) {
  // The key id is in the fourth byte behind the header, so a shorter frame has none and finds no
  // entry.
  if (mpdu.size() < header + 4) return std::nullopt;
  const bool group = (mpdu[4] & 1) != 0;
  const uint8_t* peer = mpdu.data() + (transmit ? 4 : 10);
  return EntryFor(keys, (securityConfig & kSecurityDefaultKeyMode) != 0, group, peer, mpdu[header + 3] >> 6);
}

bool Seal(const KeyTable::Entry& e, std::vector<uint8_t>& mpdu) {
  const std::span<const uint8_t, 16> key(e.key.data(), 16);
  switch (e.KeyType()) {
    // WEP keys use only the first 5 or 13 of the 16 stored bytes; the rest of the 104 or 40 bits'
    // nominal size is the IV.
    case kTypeWep40: return air::WepSeal(mpdu, {e.key.data(), 5});
    case kTypeWep104: return air::WepSeal(mpdu, {e.key.data(), 13});
    case kTypeTkip: return air::TkipSeal(mpdu, key);
    case kTypeCcmp: return air::CcmpSeal(mpdu, key);
    default: return false;
  }
}

bool Open(const KeyTable::Entry& e, std::vector<uint8_t>& mpdu) {
  const std::span<const uint8_t, 16> key(e.key.data(), 16);
  switch (e.KeyType()) {
    case kTypeWep40: return air::WepOpen(mpdu, {e.key.data(), 5});
    case kTypeWep104: return air::WepOpen(mpdu, {e.key.data(), 13});
    case kTypeTkip: return air::TkipOpen(mpdu, key);
    case kTypeCcmp: return air::CcmpOpen(mpdu, key);
    default: return false;
  }
}

bool ExtendedIvCipher(unsigned type) { return type == kTypeTkip || type == kTypeCcmp; }

}  // namespace

HardwareCipher KeyTableEncrypt(const KeyTable& keys, uint8_t securityConfig, std::vector<uint8_t>& mpdu) {
  if ((securityConfig & kSecurityEncrypt) == 0) return HardwareCipher::kPassed;
  const std::optional<size_t> header = air::MpduHeaderLength(mpdu);
  if (!header || (mpdu[1] & kProtected) == 0) return HardwareCipher::kPassed;
  const std::optional<KeyTable::Entry> e = EntryOfFrame(keys, securityConfig, mpdu, *header, true);
  // The TKIP engine seals no group frame: it fails rather than leave in
  // the clear.
  if (!e || (e->KeyType() == kTypeTkip && (mpdu[4] & 1) != 0)) return HardwareCipher::kFailed;
  // TKIP and CCMP need an 8-byte IV with the extended bit set; a 4-byte WEP IV under such an entry
  // fails here before sealing.
  if (ExtendedIvCipher(e->KeyType()) &&
      (mpdu.size() < *header + 8 || (mpdu[*header + 3] & kExtendedIv) == 0)) {
    return HardwareCipher::kFailed;
  }
  return Seal(*e, mpdu) ? HardwareCipher::kDone : HardwareCipher::kFailed;
}

HardwareCipher KeyTableDecrypt(const KeyTable& keys, uint8_t securityConfig, std::vector<uint8_t>& mpdu) {
  if ((securityConfig & kSecurityDecrypt) == 0) return HardwareCipher::kPassed;
  const std::optional<size_t> header = air::MpduHeaderLength(mpdu);
  // The mask selects the frame type: 0x08 is data, while a management frame such as 0xB0 gives 0
  // and passes.
  if (!header || (mpdu[1] & kProtected) == 0 || (mpdu[0] & 0x0C) != 0x08) return HardwareCipher::kPassed;
  const std::optional<KeyTable::Entry> e = EntryOfFrame(keys, securityConfig, mpdu, *header, false);
  if (!e) return HardwareCipher::kFailed;
  // Checked after the lookup, because only the entry tells that the frame is TKIP; a group frame
  // without an entry has already failed.
  if (e->KeyType() == kTypeTkip && (mpdu[4] & 1) != 0) return HardwareCipher::kPassed;
  if (ExtendedIvCipher(e->KeyType()) && (mpdu[*header + 3] & kExtendedIv) == 0) return HardwareCipher::kFailed;
  // Decrypted in place: the trailer the open takes off goes back as it came.
  const std::vector<uint8_t> received = mpdu;
  // Nothing is copied back on failure, so this relies on Open leaving a frame it rejects
  // unchanged.
  if (!Open(*e, mpdu)) return HardwareCipher::kFailed;
  // Open has shortened the frame, so its new size is the offset where the trailer began. With a
  // 24-byte header, 8-byte IV, 40-byte body and 8-byte CCMP MIC, 80 bytes become 72, and received
  // bytes 72-79 are appended again.
  mpdu.insert(mpdu.end(), received.begin() + static_cast<std::ptrdiff_t>(mpdu.size()), received.end());
  return HardwareCipher::kDone;
}

}  // namespace machine
