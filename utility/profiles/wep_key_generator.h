// CWepKeyGenerator: WEP key texts from a pass phrase, as the new connection
// and encryption settings dialogs store them: the 128-bit key as 26
// lower-case hexadecimal digits, one of four 64-bit keys as 10.
#pragma once

#include "platform/afx/windows/afx_types.h"

class CWepKeyGenerator {
 public:
  static constexpr int kKey128Text = 27;  // with the NUL
  static constexpr int kKey64Text = 11;

  // The MD5 digest of the pass phrase repeated to 64 bytes, its first 13
  // bytes as text. `text` holds kKey128Text characters.
  BOOL MakeKey128(const char* passPhrase, char* text) const;
  // Key `keyIndex` (0 to 2, any other value the fourth) of the four keys a
  // generator seeded from the pass phrase gives. `text` holds kKey64Text.
  BOOL MakeKey64(const char* passPhrase, char* text, int keyIndex) const;
};
