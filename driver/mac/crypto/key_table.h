// The chip's key table: 16 entries of six 32-bit words, written word by
// word through the data port and the command port. Word 0 holds the entry's
// configuration (valid bit, default-key bit, key type, key id) and MAC bytes
// 0-1, word 1 MAC bytes 2-5, words 2-5 the 16 key bytes, lowest byte first.
// The writes take no lock: callers hold AdapterLock (or run where nothing
// else touches the chip), so two table writes never interleave.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// I/O registers, by offset from the adapter's I/O base.
inline constexpr ULONG RegKeyTableCommand = 0xA0;  // 32 bits
inline constexpr ULONG RegKeyTableData = 0xA4;     // 32 bits
// Command: write the data register into word (entry x 6 + word).
inline constexpr ULONG kKeyTableWriteCommand = 0x80010000;

inline constexpr UINT kKeyTableEntries = 16;
inline constexpr UINT kKeyTableEntryWords = 6;
inline constexpr UINT kKeyTableKeyBytes = 16;
inline constexpr UINT kKeyTableAddressLength = 6;

// Configuration word (bits 0-15 of word 0).
inline constexpr USHORT kKeyConfigValid = 0x8000;
inline constexpr USHORT kKeyConfigDefaultKey = 0x0020;
inline constexpr unsigned kKeyConfigTypeShift = 2;
inline constexpr USHORT kKeyConfigIdMask = 0x0003;

// Key types of the table.
enum KeyTypeValue : UCHAR {
  KeyTypeWep40 = 1,
  KeyTypeTkip = 2,
  KeyTypeCcmp = 4,
  KeyTypeWep104 = 5,
};

// Writes the entry for `Mac` with the first 16 bytes of `Key`: the
// configuration is valid | default-key bit when DefaultKey is 1 | type << 2
// | key id (the entry number's low two bits). FALSE without writing for an
// entry beyond the table.
BOOLEAN SecCamWriteKey(AdapterContext* Adapter, const UCHAR* Mac, UINT Entry, UCHAR KeyType,
                       UCHAR DefaultKey, const UCHAR* Key);
// Writes words 0-5 of an entry in order; only the low 16 bits of
// Configuration are used.
void SecCamWriteEntry(AdapterContext* Adapter, UINT Entry, const UCHAR* Mac, const UCHAR* Key,
                      ULONG Configuration);
// The clear pattern into word 0 of the entry.
void SecCamWriteConfigWord(AdapterContext* Adapter, UINT Entry);
// The clear pattern into word 0 and zero into words 1-5.
void SecCamZeroEntry(AdapterContext* Adapter, UINT Entry);
// Clears one entry; returns 0.
ULONG SecCamClearEntry(AdapterContext* Adapter, UINT Entry);
// Clears the whole table: the configuration word of every entry first,
// then every entry's words.
void SecCamClearAll(AdapterContext* Adapter);

// Word 0 of a cleared entry under the current ciphers: valid | the key type
// the ciphers imply << 2 | (entry & 3), MAC bytes 0-1 zero.
ULONG SecCamClearPattern(const AdapterContext* Adapter, UINT Entry);
