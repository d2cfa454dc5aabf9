// FIPS-197 Appendix C for every key size (key 00 01 02 ..., plaintext
// 00112233...eeff), run through a given pair of block calls, so the public
// calls and each engine are held to the one table.
#pragma once

#include <gtest/gtest.h>

#include "driver/mac/crypto/crypto_aes.h"
#include "driver/mac/tests/cipher_test_support.h"

using AesBlockCall = void (*)(const uint8_t*, uint8_t*, const AesContext*);

inline void ExpectFips197AppendixC(AesBlockCall encrypt, AesBlockCall decrypt) {
  struct Case {
    unsigned bits;
    const char* ciphertext;
  };
  const Case cases[] = {
      {128, "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {192, "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {256, "8ea2b7ca516745bfeafc49904b496089"},
  };
  const Bytes plaintext = Hex("00112233445566778899aabbccddeeff");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    Bytes key(c.bits / 8);
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
    AesContext aes;
    ASSERT_TRUE(SecAesExpandKey(key.data(), c.bits, &aes));
    Bytes block(16);
    encrypt(plaintext.data(), block.data(), &aes);
    EXPECT_EQ(block, Hex(c.ciphertext));
    decrypt(block.data(), block.data(), &aes);  // in place
    EXPECT_EQ(block, plaintext);
  }
}
