// The key table writes: one word is its value written to the data port,
// then the write command with the word's number to the command port. No
// completion is waited for or read back.
#include "driver/mac/crypto/key_table.h"

#include "driver/hal/radio_ports.h"
#include "driver/mac/crypto/crypto_cipher_suites.h"
#include "driver/miniport/core/adapter.h"

namespace {

// DataEncAlg values of WEP: 40-bit and 104-bit keys.
constexpr UCHAR kDataEncWep40 = 2;
constexpr UCHAR kDataEncWep104 = 3;

// The data port must be loaded first, because the command stores whatever it holds at that moment.
// Words are numbered across the whole table: entry 2, word 3 is 2 * 6 + 3 = 15, so the command is
// 0x8001000F.
void WriteWord(AdapterContext* Adapter, UINT Entry, UINT Word, ULONG Value) {
  HalWrite32(Adapter, RegKeyTableData, Value);
  HalWrite32(Adapter, RegKeyTableCommand, kKeyTableWriteCommand | (Entry * kKeyTableEntryWords + Word));
}

ULONG LittleEndianWord(const UCHAR* Bytes) {
  return ULONG{Bytes[0]} | ULONG{Bytes[1]} << 8 | ULONG{Bytes[2]} << 16 | ULONG{Bytes[3]} << 24;
}

// WEP with a DataEncAlg other than 2 or 3 gets the CCMP type, as does any cipher not listed.
UCHAR ClearKeyType(const AdapterContext* Adapter) {
  switch (Adapter->EncAlgorithm) {
    case CipherWep:
      if (Adapter->DataEncAlg == kDataEncWep40) return KeyTypeWep40;
      if (Adapter->DataEncAlg == kDataEncWep104) return KeyTypeWep104;
      return KeyTypeCcmp;
    case CipherTkip:
      return KeyTypeTkip;
    default:
      return KeyTypeCcmp;
  }
}

}  // namespace

// With the CCMP type, entry 5 gives 0x8000 | 4 << 2 | 1 = 0x8011.
ULONG SecCamClearPattern(const AdapterContext* Adapter, UINT Entry) {
  return kKeyConfigValid | ULONG{ClearKeyType(Adapter)} << kKeyConfigTypeShift |
         (Entry & kKeyConfigIdMask);
}

void SecCamWriteEntry(AdapterContext* Adapter, UINT Entry, const UCHAR* Mac, const UCHAR* Key,
                      ULONG Configuration) {
  // The mask keeps stray high configuration bits out of the MAC bytes.
  WriteWord(Adapter, Entry, 0, (Configuration & 0xFFFF) | ULONG{Mac[0]} << 16 | ULONG{Mac[1]} << 24);
  WriteWord(Adapter, Entry, 1, LittleEndianWord(Mac + 2));
  // Reads 16 bytes whatever the key type, so a shorter WEP key needs a buffer of that size.
  for (UINT w = 0; w < kKeyTableKeyBytes / 4; ++w)
    WriteWord(Adapter, Entry, 2 + w, LittleEndianWord(Key + 4 * w));
}

BOOLEAN SecCamWriteKey(AdapterContext* Adapter, const UCHAR* Mac, UINT Entry, UCHAR KeyType,
                       UCHAR DefaultKey, const UCHAR* Key) {
  if (Entry >= kKeyTableEntries) return FALSE;
  // Entries four apart share a key id: 2 and 6 both get 2.
  const ULONG configuration = kKeyConfigValid | (DefaultKey == 1 ? kKeyConfigDefaultKey : 0) |
                              ULONG{KeyType} << kKeyConfigTypeShift | (Entry & kKeyConfigIdMask);
  SecCamWriteEntry(Adapter, Entry, Mac, Key, configuration);
  return TRUE;
}

void SecCamWriteConfigWord(AdapterContext* Adapter, UINT Entry) {
  WriteWord(Adapter, Entry, 0, SecCamClearPattern(Adapter, Entry));
}

void SecCamZeroEntry(AdapterContext* Adapter, UINT Entry) {
  SecCamWriteConfigWord(Adapter, Entry);
  for (UINT w = 1; w < kKeyTableEntryWords; ++w) WriteWord(Adapter, Entry, w, 0);
}

// Returns 0 for an entry beyond the table too, so the result does not tell whether anything was
// written.
ULONG SecCamClearEntry(AdapterContext* Adapter, UINT Entry) {
  if (Entry >= kKeyTableEntries) return 0;
  SecCamWriteConfigWord(Adapter, Entry);
  SecCamZeroEntry(Adapter, Entry);
  return 0;
}

void SecCamClearAll(AdapterContext* Adapter) {
  // Every entry loses its old configuration and MAC bytes 0-1 before the slower second pass wipes
  // the keys.
  for (UINT e = 0; e < kKeyTableEntries; ++e) SecCamWriteConfigWord(Adapter, e);
  for (UINT e = 0; e < kKeyTableEntries; ++e) SecCamZeroEntry(Adapter, e);
}
