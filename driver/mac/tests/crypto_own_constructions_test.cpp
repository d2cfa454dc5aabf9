// The constructions without an outside reference: the driver's adapter-key
// mixing (not TKIP, yet fed by every input) and the GF(2^128) doubling and
// halving of the OCB set-up (inverse to each other; the doubling of the top
// bit gives the reduction constant).
#include <gtest/gtest.h>

#include <random>

#include "driver/mac/crypto/crypto_ocb.h"
#include "driver/mac/crypto/crypto_tkip.h"
#include "driver/mac/tests/cipher_test_support.h"

namespace {

const Bytes kKey = Hex("000102030405060708090a0b0c0d0e0f");
const Bytes kAddress = Hex("10:22:33:44:55:66");

Bytes AdapterKeyMix(const Bytes& key, const Bytes& address, uint16_t iv16) {
  Bytes rc4Key(kTkipRc4KeyLength);
  AdapterKeyMixScratch scratch;
  SecTkipMixKey(rc4Key.data(), &scratch, iv16, address.data(), key.data());
  return rc4Key;
}

TEST(AdapterKeyMixing, DiffersFromTkipForTheSameInputs) {
  for (uint16_t iv16 : {0, 1, 0x1234, 0xFFFF}) {
    Bytes tkip(kTkipRc4KeyLength);
    SecTkipMixKeyWpa(tkip.data(), 0, iv16, kAddress.data(), kKey.data());
    const Bytes ours = AdapterKeyMix(kKey, kAddress, iv16);
    // The first three bytes carry IV16 in both; the mixed bytes must differ.
    EXPECT_EQ(Bytes(ours.begin(), ours.begin() + 3), Bytes(tkip.begin(), tkip.begin() + 3));
    EXPECT_NE(Bytes(ours.begin() + 3, ours.end()), Bytes(tkip.begin() + 3, tkip.end())) << iv16;
  }
}

TEST(AdapterKeyMixing, EveryKeyAddressAndCounterBitReachesTheKey) {
  const uint16_t iv16 = 0x0203;
  const Bytes base = AdapterKeyMix(kKey, kAddress, iv16);
  for (uint8_t bit : {0x01, 0x80}) {
    for (size_t i = 0; i < kKey.size(); ++i) {
      Bytes key = kKey;
      key[i] ^= bit;
      EXPECT_NE(AdapterKeyMix(key, kAddress, iv16), base) << "key byte " << i;
    }
    for (size_t i = 0; i < kAddress.size(); ++i) {
      Bytes address = kAddress;
      address[i] ^= bit;
      EXPECT_NE(AdapterKeyMix(kKey, address, iv16), base) << "address byte " << i;
    }
  }
  for (unsigned i = 0; i < 16; ++i) {
    const Bytes other = AdapterKeyMix(kKey, kAddress, static_cast<uint16_t>(iv16 ^ (1u << i)));
    // Past the three IV bytes as well: the counter enters the mixing.
    EXPECT_NE(Bytes(other.begin() + 3, other.end()), Bytes(base.begin() + 3, base.end()))
        << "IV16 bit " << i;
  }
}

TEST(Gf128, DoublingOfTheTopBitReducesByTheConstant) {
  Bytes block(kAesBlockSize, 0);
  block[0] = 0x80;
  SecGf128Double(block.data());
  Bytes expected(kAesBlockSize, 0);
  expected[kAesBlockSize - 1] = kGf128DoublingConstant;
  EXPECT_EQ(block, expected);
}

TEST(Gf128, HalvingUndoesDoublingAndTheReverse) {
  std::mt19937 random(7253);
  std::vector<Bytes> values = {Bytes(16, 0), Bytes(16, 0xFF), Hex("80000000000000000000000000000000"),
                               Hex("00000000000000000000000000000001")};
  for (int i = 0; i < 64; ++i) {
    Bytes v(16);
    for (auto& b : v) b = static_cast<uint8_t>(random());
    values.push_back(v);
  }
  for (const Bytes& v : values) {
    Bytes x = v;
    SecGf128Double(x.data());
    SecGf128Halve(x.data());
    EXPECT_EQ(x, v);
    SecGf128Halve(x.data());
    SecGf128Double(x.data());
    EXPECT_EQ(x, v);
  }
}

TEST(Gf128, OcbTableHoldsSuccessiveDoublingsAndTheHalf) {
  OcbContext ocb;
  ASSERT_NE(SecOcbInitKey(kKey.data(), 8, &ocb), nullptr);
  EXPECT_EQ(ocb.TagLength, 8u);
  for (size_t i = 0; i + 1 < kOcbOffsetTableSize; ++i) {
    Bytes next(ocb.L[i + 1], ocb.L[i + 1] + kAesBlockSize);
    SecGf128Halve(next.data());
    EXPECT_EQ(next, Bytes(ocb.L[i], ocb.L[i] + kAesBlockSize)) << i;
  }
  Bytes inverse(ocb.LInverse, ocb.LInverse + kAesBlockSize);
  SecGf128Double(inverse.data());
  EXPECT_EQ(inverse, Bytes(ocb.L[0], ocb.L[0] + kAesBlockSize));
}

}  // namespace
