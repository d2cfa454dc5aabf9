// The cipher primitives against OpenSSL libcrypto (RC4, AES-ECB, AES-CCM)
// and zlib (CRC-32) on random keys and data of 0 to 2,304 bytes, from a
// fixed seed: the bytes must be identical, and CCMP frames must open with
// OpenSSL's AES-128-CCM given the 802.11 nonce and AAD, and the reverse.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include "driver/mac/crypto/crypto_aes.h"
#include "driver/mac/crypto/crypto_ccmp.h"
#include "driver/mac/crypto/crypto_crc32.h"
#include "driver/mac/crypto/crypto_crc32_engines.h"
#include "driver/mac/crypto/crypto_ocb.h"
#include "driver/mac/crypto/crypto_rc4.h"
#include "driver/mac/crypto/crypto_rc4_crc32.h"
#include "driver/mac/crypto/crypto_wep.h"
#include "driver/mac/tests/cipher_test_support.h"
#include "driver/mac/tests/openssl_oracle.h"

namespace {

constexpr size_t kMaxBodyLength = 2304;
constexpr int kRounds = 300;

class CrossCheck : public ::testing::Test {
 protected:
  Bytes RandomBytes(size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(random_());
    return b;
  }
  size_t RandomLength(size_t max) { return std::uniform_int_distribution<size_t>(0, max)(random_); }
  // Lengths 0 to 2,304, with the edges always among them.
  size_t LengthFor(int round) {
    if (round == 0) return 0;
    if (round == 1) return kMaxBodyLength;
    return RandomLength(kMaxBodyLength);
  }
  std::mt19937 random_{20061215};
};

// Whole runs, and runs continued across a split at any offset (so the
// eight-byte steps start at every alignment and the byte-wise tails meet).
TEST_F(CrossCheck, Crc32MatchesZlib) {
  for (int round = 0; round < kRounds; ++round) {
    const Bytes data = RandomBytes(LengthFor(round));
    const uLong expected = crc32(0, data.data(), static_cast<uInt>(data.size()));
    EXPECT_EQ(SecCrc32(data.data(), data.size()), expected) << data.size();
    const size_t split = RandomLength(data.size());
    const uint32_t head = SecCrc32Update(kCrc32Initial, data.data(), split);
    EXPECT_EQ(~SecCrc32Update(head, data.data() + split, data.size() - split), expected)
        << data.size() << " split at " << split;
  }
}

// Each CRC engine this processor has, on its own: whole runs and runs
// continued across a split, against zlib.
TEST_F(CrossCheck, EachCrc32EngineMatchesZlib) {
  using Update = uint32_t (*)(uint32_t, const uint8_t*, size_t);
  std::vector<std::pair<const char*, Update>> engines = {{"tables", SecCrc32UpdatePortable}};
  if (SecClmulAvailable()) engines.push_back({"carry-less multiply", SecCrc32UpdateClmul});
  std::printf("CRC-32 engines tested: %zu\n", engines.size());
  for (int round = 0; round < kRounds; ++round) {
    const Bytes data = RandomBytes(LengthFor(round));
    const uLong expected = crc32(0, data.data(), static_cast<uInt>(data.size()));
    const size_t split = RandomLength(data.size());
    for (const auto& [name, update] : engines) {
      EXPECT_EQ(~update(kCrc32Initial, data.data(), data.size()), expected) << name << ", " << data.size();
      const uint32_t head = update(kCrc32Initial, data.data(), split);
      EXPECT_EQ(~update(head, data.data() + split, data.size() - split), expected)
          << name << ", " << data.size() << " split at " << split;
    }
  }
}

// RC4 with the CRC beside it, through each engine: the output is OpenSSL's
// RC4 and the CRC zlib's, of the input or of the output, over two calls
// split anywhere (the keystream groups and the folded blocks start at
// every alignment), in place or not.
TEST_F(CrossCheck, EachRc4WithCrc32EngineMatchesOpenSslAndZlib) {
  using Pass = uint32_t (*)(Rc4State*, uint8_t*, const uint8_t*, size_t, uint32_t, bool);
  std::vector<std::pair<const char*, Pass>> engines = {{"portable", SecRc4CryptCrc32Portable}};
  if (SecClmulAvailable()) engines.push_back({"carry-less multiply", SecRc4CryptCrc32Clmul});
  for (int round = 0; round < kRounds; ++round) {
    const Bytes key = RandomBytes(round % 2 ? kWepSeedLength104 : 1 + RandomLength(31));
    const Bytes data = RandomBytes(LengthFor(round));
    Bytes expected(data.size());
    openssl_oracle::Rc4(key.data(), key.size(), data.data(), expected.data(), data.size());
    const uLong ofInput = crc32(0, data.data(), static_cast<uInt>(data.size()));
    const uLong ofOutput = crc32(0, expected.data(), static_cast<uInt>(expected.size()));
    const size_t split = RandomLength(data.size());
    for (const auto& [name, pass] : engines) {
      for (const bool crcOfOutput : {false, true}) {
        for (const bool inPlace : {false, true}) {
          Rc4State rc4;
          ASSERT_TRUE(SecRc4Init(&rc4, key.data(), key.size()));
          Bytes out = inPlace ? data : Bytes(data.size());
          const uint8_t* in = inPlace ? out.data() : data.data();
          uint32_t crc = pass(&rc4, out.data(), in, split, kCrc32Initial, crcOfOutput);
          crc = pass(&rc4, out.data() + split, in + split, data.size() - split, crc, crcOfOutput);
          ASSERT_EQ(out, expected) << name << ", data " << data.size() << " split at " << split;
          EXPECT_EQ(~crc, crcOfOutput ? ofOutput : ofInput)
              << name << (crcOfOutput ? ", of the output" : ", of the input") << ", data " << data.size()
              << " split at " << split;
        }
      }
    }
  }
}

TEST_F(CrossCheck, Rc4MatchesOpenSsl) {
  // Every power of two among them: from 8 bytes up the schedule reads the
  // key where it lies, below and between it reads the key repeated.
  const size_t keyLengths[] = {1, 2, 4, 5, 8, 13, 16, 32, 64, 128, 255, 256};
  constexpr int kListed = sizeof keyLengths / sizeof keyLengths[0];
  for (int round = 0; round < kRounds; ++round) {
    const size_t keyLength = round < kListed ? keyLengths[round] : 1 + RandomLength(255);
    const Bytes key = RandomBytes(keyLength);
    const Bytes data = RandomBytes(LengthFor(round));
    Bytes ours(data.size()), theirs(data.size());
    Rc4State rc4;
    ASSERT_TRUE(SecRc4Init(&rc4, key.data(), key.size()));
    // Two calls, so the indices carried between calls are checked as well.
    const size_t split = RandomLength(data.size());
    SecRc4Crypt(&rc4, ours.data(), data.data(), split);
    SecRc4Crypt(&rc4, ours.data() + split, data.data() + split, data.size() - split);
    openssl_oracle::Rc4(key.data(), key.size(), data.data(), theirs.data(), data.size());
    ASSERT_EQ(ours, theirs) << "key " << keyLength << " bytes, data " << data.size();
  }
}

// WEP = RC4 under the seed over data || CRC-32 (little-endian).
TEST_F(CrossCheck, WepMatchesRc4OverDataAndCrc) {
  for (int round = 0; round < kRounds; ++round) {
    const Bytes seed = RandomBytes(round % 2 ? kWepSeedLength104 : kWepSeedLength40);
    const Bytes data = RandomBytes(LengthFor(round));
    Bytes plain = data;
    const uLong crc = crc32(0, data.data(), static_cast<uInt>(data.size()));
    for (int i = 0; i < 4; ++i) plain.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    Bytes expected(plain.size());
    openssl_oracle::Rc4(seed.data(), seed.size(), plain.data(), expected.data(), plain.size());

    ExactBlock out(data.size() + kWepIcvLength);
    ASSERT_TRUE(SecWepEncrypt(seed.data(), seed.size(), data.data(), data.size(), out.data.get()));
    ASSERT_EQ(out.ToBytes(), expected) << data.size();
    ExactBlock back(expected.size());
    EXPECT_TRUE(SecWepDecrypt(seed.data(), seed.size(), expected.data(), expected.size(),
                              back.data.get()));
    EXPECT_EQ(back.ToBytes(), plain);
  }
}

TEST_F(CrossCheck, AesEcbMatchesOpenSslForEveryKeySize) {
  for (unsigned bits : {128u, 192u, 256u}) {
    for (int round = 0; round < kRounds / 3; ++round) {
      const Bytes key = RandomBytes(bits / 8);
      const Bytes data = RandomBytes(LengthFor(round) / kAesBlockSize * kAesBlockSize);
      AesContext aes;
      ASSERT_TRUE(SecAesExpandKey(key.data(), bits, &aes));
      Bytes ours(data.size()), theirs(data.size()), back(data.size());
      for (size_t i = 0; i < data.size(); i += kAesBlockSize)
        SecAesEncryptBlock(data.data() + i, ours.data() + i, &aes);
      openssl_oracle::AesEcbCrypt(key.data(), bits, true, data.data(), theirs.data(), data.size());
      ASSERT_EQ(ours, theirs) << bits << " bits, " << data.size() << " bytes";
      for (size_t i = 0; i < data.size(); i += kAesBlockSize)
        SecAesDecryptBlock(theirs.data() + i, back.data() + i, &aes);
      ASSERT_EQ(back, data) << bits << " bits";
    }
  }
}

// A data frame header with random addresses and sequence control and a
// frame control drawn from the shapes the receive path may meet: plain or
// QoS data, none to both DS bits, Retry / Power Management / More Data set.
Bytes RandomDataHeader(std::mt19937& random, size_t* headerLength) {
  const bool qos = random() & 1;
  const uint8_t ds = random() & 3;
  Bytes header(kMacHeaderLength + (ds == 3 ? 6 : 0) + (qos ? 2 : 0));
  for (auto& b : header) b = static_cast<uint8_t>(random());
  header[0] = qos ? 0x88 : 0x08;
  header[1] = static_cast<uint8_t>(ds | (random() & 0x38) | 0x40);
  *headerLength = header.size();
  return header;
}

TEST_F(CrossCheck, CcmpFramesOpenWithOpenSslCcm) {
  for (int round = 0; round < kRounds; ++round) {
    const Bytes tk = RandomBytes(16);
    const uint64_t pn = (static_cast<uint64_t>(random_()) << 32 | random_()) & 0xFFFFFFFFFFFF;
    size_t headerLength = 0;
    const Bytes header = RandomDataHeader(random_, &headerLength);
    const Bytes plaintext = RandomBytes(LengthFor(round));
    AesContext aes;
    ASSERT_TRUE(SecAesExpandKey(tk.data(), 128, &aes));
    uint8_t aad[kCcmpMaxAadLength], nonce[kCcmNonceLength];
    size_t aadLength = 0;
    ASSERT_TRUE(SecCcmpBuildAadNonce(header.data(), headerLength, pn, aad, &aadLength, nonce));

    // Ours seals, OpenSSL opens.
    Bytes ccmpHeader(kCcmpHeaderLength);
    SecCcmpWriteHeader(ccmpHeader.data(), pn, 0);
    Bytes mpdu = Concat({header, ccmpHeader, plaintext});
    const size_t plainLength = mpdu.size();
    mpdu.resize(plainLength + kCcmpMicLength);
    ASSERT_TRUE(SecCcmpEncrypt(&aes, mpdu.data(), headerLength, plainLength, pn));
    const uint8_t* data = mpdu.data() + headerLength + kCcmpHeaderLength;
    Bytes opened(plaintext.size());
    ASSERT_TRUE(openssl_oracle::CcmOpen(tk.data(), nonce, aad, aadLength, data, opened.data(),
                                        plaintext.size(), data + plaintext.size()))
        << "header " << headerLength << ", data " << plaintext.size();
    ASSERT_EQ(opened, plaintext);

    // OpenSSL seals, ours opens (received frame in a block of its exact size).
    Bytes sealed(plaintext.size()), tag(kCcmpMicLength);
    openssl_oracle::CcmSeal(tk.data(), nonce, aad, aadLength, plaintext.data(), sealed.data(),
                            plaintext.size(), tag.data());
    ExactBlock received(Concat({header, ccmpHeader, sealed, tag}));
    ExactBlock decrypted(plaintext.size());
    ASSERT_TRUE(SecCcmpDecrypt(&aes, received.data.get(), headerLength, received.size,
                               decrypted.data.get()));
    ASSERT_EQ(decrypted.ToBytes(), plaintext);
  }
}

// The OCB set-up's L is the AES encryption of the zero block.
TEST_F(CrossCheck, OcbSetUpStartsFromAesOfZeroBlock) {
  for (int round = 0; round < 20; ++round) {
    const Bytes key = RandomBytes(kOcbKeyLength);
    OcbContext ocb;
    ASSERT_EQ(SecOcbInitKey(key.data(), 8, &ocb), &ocb);
    const Bytes zero(kAesBlockSize, 0);
    Bytes expected(kAesBlockSize);
    openssl_oracle::AesEcbCrypt(key.data(), 128, true, zero.data(), expected.data(), zero.size());
    EXPECT_EQ(Bytes(ocb.L[0], ocb.L[0] + kAesBlockSize), expected);
  }
}

}  // namespace
