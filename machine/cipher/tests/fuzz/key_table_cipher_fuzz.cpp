// Fuzz target: frames off the air (and frames handed over to send) through
// the key table's cipher. The first input byte picks the table's mode (bit
// 0: default-key WEP entries, else pairwise and group TKIP and CCMP
// entries) and the direction (bit 1: transmit); the rest is the MPDU.
// Whatever it holds, the cipher reads and writes only inside it, and a
// frame it fails is left as it came.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "machine/cipher/key_table_cipher.h"

namespace {

using machine::KeyTable;

void Write(KeyTable& t, unsigned entry, uint32_t word0, uint32_t word1, uint8_t keyByte) {
  const uint32_t key = keyByte * 0x01010101u;
  const uint32_t words[6] = {word0, word1, key, key + 1, key + 2, key + 3};
  for (unsigned w = 0; w < 6; ++w) {
    uint32_t data = words[w];
    t.Command(KeyTable::kCommandStart | KeyTable::kCommandWrite | (entry * 6 + w), data);
  }
}

struct Tables {
  Tables() {
    // Default-key WEP-40 in entry 1, WEP-104 in entry 2 (pseudo addresses).
    Write(defaultKeys, 1, 0x8025, 0x01000000, 0x11);
    Write(defaultKeys, 2, 0x8036, 0x02000000, 0x22);
    // TKIP pairwise at 02:AA:00:00:00:01, CCMP and TKIP group keys.
    Write(addressed, 0, 0xAA028008, 0x01000000, 0x33);
    Write(addressed, 1, 0xFFFF8011, 0xFFFFFFFF, 0x44);
    Write(addressed, 2, 0xFFFF800A, 0xFFFFFFFF, 0x55);
    Write(addressed, 3, 0xAA028010, 0x02000000, 0x66);
  }
  KeyTable defaultKeys;
  KeyTable addressed;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tables tables;
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  std::vector<uint8_t> mpdu(data + 1, data + size);
  const std::vector<uint8_t> copy = mpdu;
  const bool defaultKeys = (selector & 1) != 0;
  const uint8_t config = (defaultKeys ? machine::chip::kSecurityDefaultKeyMode : 0) | machine::chip::kSecurityEncrypt |
                         machine::chip::kSecurityDecrypt;
  const KeyTable& table = defaultKeys ? tables.defaultKeys : tables.addressed;
  const machine::HardwareCipher r = (selector & 2) != 0 ? machine::KeyTableEncrypt(table, config, mpdu)
                                                        : machine::KeyTableDecrypt(table, config, mpdu);
  if (r != machine::HardwareCipher::kDone && mpdu != copy) std::abort();
  if ((selector & 2) == 0 && mpdu.size() != copy.size()) std::abort();  // decrypted in place
  return 0;
}
