// The cipher primitives against published vectors: CRC-32 check value,
// RC4 (RFC 6229), AES (FIPS-197 Appendix C), CCM (RFC 3610 packet vector 1),
// CCMP (IEEE 802.11-2012 M.6.4), Michael (IEEE 802.11 chained vectors) and
// TKIP (IEEE 802.11i H.3 mixing, IEEE 802.11-2012 M.6.3 frame).
#include <gtest/gtest.h>

#include <cstring>

#include "driver/mac/crypto/crypto_aes.h"
#include "driver/mac/crypto/crypto_ccmp.h"
#include "driver/mac/crypto/crypto_crc32.h"
#include "driver/mac/crypto/crypto_michael.h"
#include "driver/mac/crypto/crypto_rc4.h"
#include "driver/mac/crypto/crypto_tkip.h"
#include "driver/mac/crypto/crypto_wep.h"
#include "driver/mac/tests/aes_block_vectors.h"
#include "driver/mac/tests/cipher_test_support.h"

namespace {

// Runs the primitives on fixed inputs and compares their output with constants from the standards,
// so an error shared by the encrypt and decrypt sides can't hide. The tests are independent of one
// another, but inside the longer ones the steps build up: packet number and header give nonce and
// AAD, and for TKIP the MIC joins the body before the mixed key encrypts both. The CCM, CCMP and
// TKIP frame tests then run the reverse direction as well.
TEST(CipherVectors, Crc32CheckValue) {
  const Bytes digits = Text("123456789");
  EXPECT_EQ(SecCrc32(digits.data(), digits.size()), 0xCBF43926u);
}

TEST(CipherVectors, Rc4Rfc6229Keystream) {
  const Bytes key = Hex("0102030405");
  const Bytes expected = Hex("b2396305f03dc027ccc3524a0a1118a8 6982944f18fc82d589c403a47a0d0919");
  Rc4State rc4;
  ASSERT_TRUE(SecRc4Init(&rc4, key.data(), key.size()));
  // The first half byte by byte, the second half through the XOR call over zeros.
  Bytes stream;
  for (size_t i = 0; i < 16; ++i) stream.push_back(SecRc4NextByte(&rc4));
  Bytes rest(16, 0);
  // Must continue from the state the 16 single bytes left behind; a restart would give b2396305
  // again.
  SecRc4Crypt(&rc4, rest.data(), rest.data(), rest.size());
  stream.insert(stream.end(), rest.begin(), rest.end());
  EXPECT_EQ(stream, expected);
}

TEST(CipherVectors, AesFips197AppendixC) {
  ExpectFips197AppendixC(SecAesEncryptBlock, SecAesDecryptBlock);
}

TEST(CipherVectors, CcmRfc3610PacketVector1) {
  const Bytes key = Hex("c0c1c2c3c4c5c6c7c8c9cacbcccdcecf");
  const Bytes nonce = Hex("00000003020100a0a1a2a3a4a5");
  const Bytes aad = Hex("0001020304050607");
  // 23 bytes, one full AES block and 7 bytes more, so a partial last block is covered.
  const Bytes plaintext = Hex("08090a0b0c0d0e0f101112131415161718191a1b1c1d1e");
  const Bytes ciphertext = Hex("588c979a61c663d2f066d0c2c0f989806d5f6b61dac384");
  const Bytes mic = Hex("17e8d12cfdf926e0");
  AesContext aes;
  ASSERT_TRUE(SecAesExpandKey(key.data(), 128, &aes));

  Bytes sealed(plaintext.size()), tag(8);
  ASSERT_TRUE(SecCcmSeal(&aes, nonce.data(), aad.data(), aad.size(), plaintext.data(),
                         sealed.data(), plaintext.size(), tag.data()));
  EXPECT_EQ(sealed, ciphertext);
  EXPECT_EQ(tag, mic);

  Bytes opened(ciphertext.size());
  // Opens the published ciphertext and MIC rather than the output above, so this half does not
  // depend on the sealing.
  EXPECT_TRUE(SecCcmOpen(&aes, nonce.data(), aad.data(), aad.size(), ciphertext.data(),
                         opened.data(), ciphertext.size(), mic.data()));
  EXPECT_EQ(opened, plaintext);
}

// IEEE 802.11-2012 M.6.4.
struct CcmpVector {
  Bytes tk = Hex("c97c1f67ce371185514a8a19f2bdd52f");
  uint64_t pn = 0xB5039776E70C;
  // The packet number goes low byte first, split around a reserved byte and the key ID byte: 0c
  // e7, then 76 97 03 b5. The 0x20 marks the extended IV, with key ID 0.
  Bytes ccmpHeader = Hex("0c e7 00 20 76 97 03 b5");
  Bytes header = Hex("08 48 c3 2c 0f d2 e1 28 a5 7c 50 30 f1 84 44 08 ab ae a5 b8 fc ba 80 33");
  Bytes plaintext = Hex("f8 ba 1a 55 d0 2f 85 ae 96 7b b6 2f b6 cd a8 eb 7e 78 a0 50");
  // The header without its duration field. Frame control 08 48 becomes 08 40 because Retry is
  // masked out, and sequence control 80 33 becomes 00 00 because only the fragment number, here 0,
  // is kept. That makes 2 + 18 + 2 = 22 bytes.
  Bytes aad = Hex("0840 0fd2e128a57c 5030f1844408 abaea5b8fcba 0000");
  // A priority byte, address 2 and the packet number, 1 + 6 + 6 = 13 bytes. Here the packet number
  // goes high byte first, the reverse of its order in the CCMP header.
  Bytes nonce = Hex("00 5030f1844408 b5039776e70c");
  Bytes encrypted = Hex("f3d0a2fe9a3dbf2342a643e43246e80c3c04d019");
  Bytes mic = Hex("7845ce0b16f97623");
};

TEST(CipherVectors, CcmpIeee80211M64) {
  const CcmpVector v;
  uint8_t aad[kCcmpMaxAadLength], nonce[kCcmNonceLength];
  size_t aadLength = 0;
  ASSERT_TRUE(SecCcmpBuildAadNonce(v.header.data(), v.header.size(), v.pn, aad, &aadLength, nonce));
  EXPECT_EQ(Bytes(aad, aad + aadLength), v.aad);
  EXPECT_EQ(Bytes(nonce, nonce + kCcmNonceLength), v.nonce);

  Bytes ccmpHeader(kCcmpHeaderLength);
  SecCcmpWriteHeader(ccmpHeader.data(), v.pn, 0);
  EXPECT_EQ(ccmpHeader, v.ccmpHeader);
  EXPECT_EQ(SecCcmpReadPn(v.ccmpHeader.data()), v.pn);

  AesContext aes;
  ASSERT_TRUE(SecAesExpandKey(v.tk.data(), 128, &aes));
  Bytes mpdu = Concat({v.header, v.ccmpHeader, v.plaintext});
  const size_t plainLength = mpdu.size();
  mpdu.resize(plainLength + kCcmpMicLength);
  ASSERT_TRUE(SecCcmpEncrypt(&aes, mpdu.data(), v.header.size(), plainLength, v.pn));
  EXPECT_EQ(mpdu, Concat({v.header, v.ccmpHeader, v.encrypted, v.mic}));

  Bytes decrypted(v.plaintext.size());
  // No packet number is passed; it is read back from the CCMP header.
  EXPECT_TRUE(SecCcmpDecrypt(&aes, mpdu.data(), v.header.size(), mpdu.size(), decrypted.data()));
  EXPECT_EQ(decrypted, v.plaintext);
}

TEST(CipherVectors, MichaelChainedVectors) {
  // Each row's key is the previous row's MIC.
  const struct {
    // Michael works on 4-byte words: the messages of 1 to 3 bytes end in a partial word, "Mich"
    // fills one exactly, and "Michael" leaves 3 bytes over.
    const char* message;
    const char* mic;
  } rows[] = {
      {"", "82925c1ca1d130b8"},    {"M", "434721ca40639b3f"},
      {"Mi", "e8f9becae97e5d29"},  {"Mic", "90038fc6cf13c1db"},
      {"Mich", "d55e100510128986"}, {"Michael", "0a942b124ecaa546"},
  };
  Bytes key(8, 0);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    const Bytes message = Text(row.message);
    MichaelState state;
    SecMichaelSetKey(&state, key.data());
    SecMichaelAppend(&state, message.data(), message.size());
    Bytes mic(8);
    SecMichaelFinish(&state, mic.data());
    EXPECT_EQ(mic, Hex(row.mic));
    // Finish leaves the state at the key: the same message gives the same MIC.
    SecMichaelAppend(&state, message.data(), message.size());
    Bytes again(8);
    SecMichaelFinish(&state, again.data());
    EXPECT_EQ(again, mic);
    // The computed MIC is carried on, not the expected one, so one wrong row makes the later rows
    // fail too; the first failure is the one to look at.
    key = mic;
  }
}

TEST(CipherVectors, TkipMixingIeee80211iH3) {
  const Bytes tk = Hex("000102030405060708090a0b0c0d0e0f");
  const Bytes ta = Hex("10:22:33:44:55:66");
  uint16_t ttak[kTkipTtakWords];
  // Phase 1 takes only the key, the transmitter address and the upper 32 counter bits, so this one
  // result holds for both rows below.
  SecTkipPhase1(ttak, tk.data(), ta.data(), 0);
  const uint16_t expectedTtak[] = {0x3DD2, 0x016E, 0x76F4, 0x8697, 0xB2E8};
  for (size_t i = 0; i < kTkipTtakWords; ++i) EXPECT_EQ(ttak[i], expectedTtak[i]) << i;

  const struct {
    uint16_t iv16;
    // The first three bytes come straight from IV16: high byte, high byte with 0x20 set and 0x80
    // cleared, low byte. For 1 that is 00 20 01.
    const char* rc4Key;
  } rows[] = {{0, "00200033ea8d2f60ca6d1374234a660b"}, {1, "00200190ffdc314389a9d9d074fd20aa"}};
  for (const auto& row : rows) {
    Bytes key(kTkipRc4KeyLength);
    SecTkipMixKeyWpa(key.data(), 0, row.iv16, ta.data(), tk.data());
    EXPECT_EQ(key, Hex(row.rc4Key)) << row.iv16;
  }
}

// IEEE 802.11-2012 M.6.3: the whole TKIP MPDU, from the MSDU and key
// material to the encrypted body with MIC and ICV.
TEST(CipherVectors, TkipFrameIeee80211M63) {
  const Bytes tk = Hex("12345678901234567890123456789012");
  const Bytes michaelKey = Hex("3456789012345678");
  const uint64_t tsc = 1;
  const Bytes header = Hex("08 42 2c 00 02 03 04 05 06 08 02 03 04 05 06 07 02 03 04 05 06 07 d0 02");
  const Bytes body = Hex(
      "aaaa03000000080045000054000040004001a555c0a80a02c0a80a0108003ab000000000cd4c050000000000"
      "08090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f3031323334353637");
  const Bytes transmitter(header.begin() + 10, header.begin() + 16);   // address 2
  const Bytes destination(header.begin() + 4, header.begin() + 10);    // address 1 (FromDS)
  const Bytes source(header.begin() + 16, header.begin() + 22);        // address 3 (FromDS)

  MichaelState michael;
  SecMichaelSetKey(&michael, michaelKey.data());
  const uint8_t priorityAndReserved[4] = {};
  // Michael covers destination, source, priority and three reserved bytes ahead of the body, in
  // this order. The 6-byte addresses don't fill whole words, so the state must carry 2 bytes over
  // to the next call.
  SecMichaelAppend(&michael, destination.data(), destination.size());
  SecMichaelAppend(&michael, source.data(), source.size());
  SecMichaelAppend(&michael, priorityAndReserved, sizeof priorityAndReserved);
  SecMichaelAppend(&michael, body.data(), body.size());
  Bytes mic(kMichaelMicLength);
  SecMichaelFinish(&michael, mic.data());
  EXPECT_EQ(mic, Hex("6881a3f3d648d03c"));

  Bytes rc4Key(kTkipRc4KeyLength);
  // The 48-bit counter is split into its upper 32 bits and lower 16 bits, here 0 and 1.
  SecTkipMixKeyWpa(rc4Key.data(), static_cast<uint32_t>(tsc >> 16), static_cast<uint16_t>(tsc),
                   transmitter.data(), tk.data());
  EXPECT_EQ(rc4Key, Hex("0020014cfe67bed27c867b1bf8028b1c"));

  Bytes ivHeader(kTkipIvHeaderLength);
  SecTkipWriteIvHeader(ivHeader.data(), tsc, 0);
  EXPECT_EQ(ivHeader, Hex("00 20 01 20 00 00 00 00"));
  // The counter's low half sits in bytes 0 and 2; byte 1, 0x20, only repeats part of the high byte
  // and is not read as counter.
  EXPECT_EQ(SecTkipIv16(ivHeader.data()), 1);
  EXPECT_EQ(SecTkipIv32(ivHeader.data()), 0u);

  Bytes payload = Concat({body, mic});
  const size_t plainLength = payload.size();
  // The buffer must grow before the in-place encryption, which adds the ICV over body and MIC: 92
  // + 8 = 100 bytes in, 104 out.
  payload.resize(plainLength + kWepIcvLength);
  ASSERT_TRUE(SecWepEncrypt(rc4Key.data(), rc4Key.size(), payload.data(), plainLength,
                            payload.data()));
  EXPECT_EQ(payload,
            Hex("c00e14fce7cfabc77547e666e57c0dac704a1e358a88c11c8e2e282e3801027a4656055ee93e9c25"
                "4702e9735805ddb5769ba73f1ebb56e844ef912285d3dd6e541e823873558adba079068abd7f7f"
                "50959675acc4b4de9aa99c05f289a7c52fee5bfc14f6f8e5f8"));

  // The receiver's side: the MPDU as it comes from the air.
  const Bytes mpdu = Concat({header, ivHeader, payload});
  Bytes decrypted(payload.size());
  EXPECT_TRUE(SecTkipDecryptMpdu(tk.data(), mpdu.data(), header.size(), mpdu.size(),
                                 decrypted.data()));
  // The call takes no Michael key, so the MIC comes out with the data and checking it is left to
  // the caller. The last 4 bytes of the buffer are room for the ICV and are not compared.
  EXPECT_EQ(Bytes(decrypted.begin(), decrypted.begin() + plainLength), Concat({body, mic}));
}

}  // namespace
