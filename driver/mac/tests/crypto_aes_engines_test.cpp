// Both AES engines, each named directly, against the same published vectors
// (FIPS-197 Appendix C for every key size, RFC 3610 packet vector 1, the
// CCM step of IEEE 802.11-2012 M.6.4) and against OpenSSL's AES-CCM on
// random keys, AAD and data of every length class (whole blocks, partial
// last blocks, AAD inside and past the first block), sealing and opening,
// in place and not. The AES-NI rows skip on a processor without the
// instructions; the public calls use whichever engine the processor has.
#include <gtest/gtest.h>

#include <random>

#include "driver/mac/crypto/crypto_aes.h"
#include "driver/mac/crypto/crypto_aes_engines.h"
#include "driver/mac/crypto/crypto_ccmp.h"
#include "driver/mac/tests/aes_block_vectors.h"
#include "driver/mac/tests/cipher_test_support.h"
#include "driver/mac/tests/openssl_oracle.h"

namespace {

using CcmCall = void (*)(const AesContext*, const uint8_t*, const uint8_t*, size_t,
                         const uint8_t*, uint8_t*, size_t, bool, uint8_t*);

struct Engine {
  const char* name;
  bool (*available)();
  AesBlockCall encrypt;
  AesBlockCall decrypt;
  CcmCall ccm;
};

void PrintTo(const Engine& engine, std::ostream* os) {
  *os << engine.name;
}

bool Always() {
  return true;
}

const Engine kEngines[] = {
    {"portable", Always, SecAesPortableEncryptBlock, SecAesPortableDecryptBlock,
     SecCcmProcessPortable},
    {"aes_ni", SecAesNiAvailable, SecAesNiEncryptBlock, SecAesNiDecryptBlock, SecCcmProcessAesNi},
};

class AesEngine : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (!GetParam().available()) GTEST_SKIP() << "this processor has no AES instructions";
  }
  Bytes RandomBytes(size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(random_());
    return b;
  }
  size_t Uniform(size_t low, size_t high) {
    return std::uniform_int_distribution<size_t>(low, high)(random_);
  }
  std::mt19937 random_{20261216};
};

TEST_P(AesEngine, Fips197AppendixCEveryKeySize) {
  ExpectFips197AppendixC(GetParam().encrypt, GetParam().decrypt);
}

TEST_P(AesEngine, CcmPublishedVectors) {
  struct Case {
    const char* source;
    const char* key;
    const char* nonce;
    const char* aad;
    const char* plaintext;
    const char* ciphertext;
    const char* mic;
  };
  const Case cases[] = {
      {"RFC 3610 packet vector 1", "c0c1c2c3c4c5c6c7c8c9cacbcccdcecf", "00000003020100a0a1a2a3a4a5",
       "0001020304050607", "08090a0b0c0d0e0f101112131415161718191a1b1c1d1e",
       "588c979a61c663d2f066d0c2c0f989806d5f6b61dac384", "17e8d12cfdf926e0"},
      {"IEEE 802.11-2012 M.6.4", "c97c1f67ce371185514a8a19f2bdd52f", "00 5030f1844408 b5039776e70c",
       "0840 0fd2e128a57c 5030f1844408 abaea5b8fcba 0000",
       "f8 ba 1a 55 d0 2f 85 ae 96 7b b6 2f b6 cd a8 eb 7e 78 a0 50",
       "f3d0a2fe9a3dbf2342a643e43246e80c3c04d019", "7845ce0b16f97623"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const Bytes key = Hex(c.key), nonce = Hex(c.nonce), aad = Hex(c.aad);
    const Bytes plaintext = Hex(c.plaintext), ciphertext = Hex(c.ciphertext);
    AesContext aes;
    ASSERT_TRUE(SecAesExpandKey(key.data(), 128, &aes));
    ExactBlock sealed(plaintext);  // in place, in a block of its exact size
    Bytes tag(kCcmpMicLength);
    GetParam().ccm(&aes, nonce.data(), aad.data(), aad.size(), sealed.data.get(),
                   sealed.data.get(), plaintext.size(), false, tag.data());
    EXPECT_EQ(sealed.ToBytes(), ciphertext);
    EXPECT_EQ(tag, Hex(c.mic));
    ExactBlock opened(plaintext.size());
    Bytes check(kCcmpMicLength);
    GetParam().ccm(&aes, nonce.data(), aad.data(), aad.size(), ciphertext.data(),
                   opened.data.get(), ciphertext.size(), true, check.data());
    EXPECT_EQ(opened.ToBytes(), plaintext);
    EXPECT_EQ(check, Hex(c.mic));
  }
}

// Data lengths 0 to 48 one by one (every partial last block, one to three
// blocks), then random ones up to 2,304; AAD from none through one and two
// blocks; AES-128 mostly, AES-192 and AES-256 on some rounds.
TEST_P(AesEngine, CcmMatchesOpenSsl) {
  const unsigned keySizes[] = {128, 128, 192, 256};
  for (int round = 0; round < 200; ++round) {
    const unsigned bits = keySizes[round % 4];
    const size_t length = round <= 48 ? static_cast<size_t>(round) : Uniform(0, 2304);
    const size_t aadLength = Uniform(0, 40);
    SCOPED_TRACE(testing::Message() << bits << " bits, data " << length << ", aad " << aadLength);
    const Bytes key = RandomBytes(bits / 8), nonce = RandomBytes(kCcmNonceLength);
    const Bytes aad = RandomBytes(aadLength), plaintext = RandomBytes(length);
    AesContext aes;
    ASSERT_TRUE(SecAesExpandKey(key.data(), bits, &aes));

    Bytes expected(length), expectedTag(kCcmpMicLength);
    openssl_oracle::CcmSeal(key.data(), nonce.data(), aad.data(), aadLength, plaintext.data(),
                            expected.data(), length, expectedTag.data(), bits);
    ExactBlock sealed(length);
    Bytes tag(kCcmpMicLength);
    GetParam().ccm(&aes, nonce.data(), aad.data(), aadLength, plaintext.data(), sealed.data.get(),
                   length, false, tag.data());
    ASSERT_EQ(sealed.ToBytes(), expected);
    ASSERT_EQ(tag, expectedTag);

    ExactBlock opened(expected);  // opened in place
    Bytes check(kCcmpMicLength);
    GetParam().ccm(&aes, nonce.data(), aad.data(), aadLength, opened.data.get(), opened.data.get(),
                   length, true, check.data());
    ASSERT_EQ(opened.ToBytes(), plaintext);
    ASSERT_EQ(check, expectedTag);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, AesEngine, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
