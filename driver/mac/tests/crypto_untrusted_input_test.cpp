// Frames from the air are not trusted: the decrypt paths refuse every
// length too short for the cipher's header and trailer, and a frame whose
// body, ICV, MIC, header or packet number was altered. Inputs sit in heap
// blocks of their exact size, so the sanitizers catch any access past them.
#include <gtest/gtest.h>

#include "driver/mac/crypto/crypto_aes.h"
#include "driver/mac/crypto/crypto_ccmp.h"
#include "driver/mac/crypto/crypto_ocb.h"
#include "driver/mac/crypto/crypto_rc4.h"
#include "driver/mac/crypto/crypto_tkip.h"
#include "driver/mac/crypto/crypto_wep.h"
#include "driver/mac/tests/cipher_test_support.h"

namespace {

// Seals valid WEP, TKIP and CCMP frames with the driver's own encrypt calls, then shortens them,
// flips bits in them or passes wrong arguments, and expects the decrypt calls to return false. WEP
// bodies come from WepFrameBody under the seed below, while the CCMP tests seal and open through a
// fixture that holds one expanded key. Most frame tests also open the unaltered frame, so that a
// refusal can be put down to the change. The remaining tests give the RC4, AES and OCB set-up
// calls lengths or pointers they must refuse.
const Bytes kSeed = Hex("a1b2c3 0102030405060708090a0b0c0d");

// Returns the encrypted body followed by the encrypted ICV, 4 bytes more than the plaintext. The
// check is EXPECT because ASSERT can't be used in a function that returns a value.
Bytes WepFrameBody(const Bytes& plain) {
  Bytes out(plain.size() + kWepIcvLength);
  EXPECT_TRUE(SecWepEncrypt(kSeed.data(), kSeed.size(), plain.data(), plain.size(), out.data()));
  return out;
}

TEST(UntrustedInput, WepDecryptRefusesBodiesShorterThanTheIcv) {
  for (size_t length = 0; length < kWepIcvLength; ++length) {
    ExactBlock in(Bytes(length, 0x5A));
    ExactBlock out(length);
    EXPECT_FALSE(SecWepDecrypt(kSeed.data(), kSeed.size(), in.data.get(), length, out.data.get()))
        << length;
  }
  // Exactly the ICV: an empty body is a valid frame.
  ExactBlock icvOnly(WepFrameBody({}));
  // The decrypt writes the decrypted ICV after the body, so the output needs the full input length
  // even for an empty body.
  ExactBlock out(icvOnly.size);
  EXPECT_TRUE(SecWepDecrypt(kSeed.data(), kSeed.size(), icvOnly.data.get(), icvOnly.size,
                            out.data.get()));
}

// Each MPDU decrypt, from every length below its header, IV header and
// trailer up to the smallest valid frame (an empty body).
TEST(UntrustedInput, MpduDecryptsRefuseEveryLengthBelowHeaderAndTrailer) {
  const Bytes header =
      Hex("08 42 2c 00 02 03 04 05 06 08 02 03 04 05 06 07 02 03 04 05 06 07 d0 02");
  const Bytes key = Hex("12345678901234567890123456789012");
  // WEP takes the first 13 bytes (104 bits) of the key; TKIP and CCMP use all 16.
  const Bytes wepKey(key.begin(), key.begin() + 13);
  AesContext aes;
  ASSERT_TRUE(SecAesExpandKey(key.data(), 128, &aes));

  // The smallest valid MPDU of each cipher.
  Bytes wepIv = Hex("010203 00");
  // The seed is the 3 IV bytes followed by the key, 3 + 13 = 16 bytes. The fourth byte of the IV
  // header is sent but is not part of the seed.
  Bytes wepSeed = Concat({Bytes(wepIv.begin(), wepIv.begin() + 3), wepKey});
  Bytes wepBody(kWepIcvLength);
  // Null data is accepted with length 0; only the ICV is written.
  ASSERT_TRUE(SecWepEncrypt(wepSeed.data(), wepSeed.size(), nullptr, 0, wepBody.data()));
  Bytes tkipIv(kTkipIvHeaderLength), tkipKey(kTkipRc4KeyLength), tkipBody(kWepIcvLength);
  SecTkipWriteIvHeader(tkipIv.data(), 5, 0);
  // The counter 5 must equal the one just written to the IV header, because the receiver mixes its
  // RC4 key from that header and from address 2 of the frame.
  SecTkipMixKeyWpa(tkipKey.data(), 0, 5, header.data() + kMacAddress2Offset, key.data());
  ASSERT_TRUE(SecWepEncrypt(tkipKey.data(), tkipKey.size(), nullptr, 0, tkipBody.data()));
  // The gap after the header is room for the CCMP header and the MIC. The encrypt call gets the
  // length without the MIC, 24 + 8 = 32, and puts the MIC behind it.
  Bytes ccmp = Concat({header, Bytes(kCcmpHeaderLength + kCcmpMicLength)});
  SecCcmpWriteHeader(ccmp.data() + kMacHeaderLength, 5, 0);
  ASSERT_TRUE(SecCcmpEncrypt(&aes, ccmp.data(), kMacHeaderLength,
                             kMacHeaderLength + kCcmpHeaderLength, 5));

  using Decrypt = bool (*)(const Bytes& key, const AesContext& aes, const uint8_t* mpdu,
                           size_t length, uint8_t* out);
  // Lambdas without captures convert to the plain function pointer, so one loop can drive three
  // calls with different parameters.
  const struct {
    const char* cipher;
    Bytes smallest;
    size_t afterHeader;  // bytes between the MAC header and the decrypted data
    Decrypt decrypt;
  } cases[] = {
      {"WEP", Concat({header, wepIv, wepBody}), kWepIvHeaderLength,
       [](const Bytes& k, const AesContext&, const uint8_t* m, size_t n, uint8_t* o) {
         return SecWepDecryptMpdu(k.data(), 13, m, kMacHeaderLength, n, o);
       }},
      {"TKIP", Concat({header, tkipIv, tkipBody}), kTkipIvHeaderLength,
       [](const Bytes& k, const AesContext&, const uint8_t* m, size_t n, uint8_t* o) {
         return SecTkipDecryptMpdu(k.data(), m, kMacHeaderLength, n, o);
       }},
      {"CCMP", ccmp, kCcmpHeaderLength,
       [](const Bytes&, const AesContext& a, const uint8_t* m, size_t n, uint8_t* o) {
         return SecCcmpDecrypt(&a, m, kMacHeaderLength, n, o);
       }},
  };
  for (const auto& c : cases) {
    // The smallest frames are 24 + 4 + 4 = 32 bytes for WEP, 24 + 8 + 4 = 36 for TKIP and 24 + 8 +
    // 8 = 40 for CCMP, so for WEP lengths 0 to 31 must be refused.
    for (size_t length = 0; length < c.smallest.size(); ++length) {
      ExactBlock in(Bytes(c.smallest.begin(), c.smallest.begin() + length));
      ExactBlock out(c.smallest.size());  // room enough: nothing may be written anyway
      EXPECT_FALSE(c.decrypt(key, aes, in.data.get(), length, out.data.get()))
          << c.cipher << " " << length;
      EXPECT_EQ(out.ToBytes(), Bytes(c.smallest.size(), 0)) << c.cipher << " " << length;
    }
    ExactBlock in(c.smallest);
    // What is left after the two headers still includes the trailer: for WEP 32 - 24 - 4 = 4
    // bytes, the ICV.
    ExactBlock out(c.smallest.size() - kMacHeaderLength - c.afterHeader);
    EXPECT_TRUE(c.decrypt(key, aes, in.data.get(), in.size, out.data.get())) << c.cipher;
  }
  // A WEP key of no length or of more than 104 bits, and a header below 24 bytes.
  const Bytes frame = Concat({header, wepIv, wepBody});
  Bytes out(frame.size());
  EXPECT_FALSE(SecWepDecryptMpdu(key.data(), 0, frame.data(), kMacHeaderLength, frame.size(), out.data()));
  EXPECT_FALSE(SecWepDecryptMpdu(key.data(), 14, frame.data(), kMacHeaderLength, frame.size(), out.data()));
  // With a 16-byte header the 32-byte frame still has room for the IV header and ICV, so the total
  // length alone gives no ground for refusal.
  EXPECT_FALSE(SecWepDecryptMpdu(wepKey.data(), 13, frame.data(), 16, frame.size(), out.data()));
  EXPECT_FALSE(SecTkipDecryptMpdu(key.data(), frame.data(), 16, frame.size(), out.data()));
}

TEST(UntrustedInput, WepDecryptRefusesAlteredFrames) {
  const Bytes good = WepFrameBody(Text("a frame body of some length, long enough"));
  const struct {
    const char* what;
    // With 40 bytes of text the frame has 44, and the offsets are 0, 39, 40 and 43: both ends of
    // the body and of the ICV.
    size_t offset;
  } cases[] = {
      {"first body byte", 0},
      {"last body byte", good.size() - kWepIcvLength - 1},
      {"first ICV byte", good.size() - kWepIcvLength},
      {"last ICV byte", good.size() - 1},
  };
  for (const auto& c : cases) {
    Bytes frame = good;
    // RC4 is an XOR stream, so a flipped ciphertext bit flips the same plaintext bit, and CRC-32
    // detects every single-bit error.
    frame[c.offset] ^= 0x01;
    ExactBlock in(frame), out(frame.size());
    EXPECT_FALSE(SecWepDecrypt(kSeed.data(), kSeed.size(), in.data.get(), in.size, out.data.get()))
        << c.what;
  }
  Bytes out(good.size());
  const Bytes otherSeed = Hex("a1b2c4 0102030405060708090a0b0c0d");
  EXPECT_FALSE(SecWepDecrypt(otherSeed.data(), otherSeed.size(), good.data(), good.size(),
                             out.data()))
      << "another IV";
}

TEST(UntrustedInput, Rc4AndAesRefuseKeyLengthsTheyCannotUse) {
  // Long enough that the over-long RC4 key length still lies inside the buffer.
  const Bytes key(300, 0x11);
  Rc4State rc4;
  EXPECT_FALSE(SecRc4Init(&rc4, key.data(), 0));
  EXPECT_FALSE(SecRc4Init(&rc4, key.data(), kRc4MaxKeyLength + 1));
  Bytes out(8);
  EXPECT_FALSE(SecWepEncrypt(key.data(), 0, key.data(), 4, out.data()));
  EXPECT_FALSE(SecWepDecrypt(key.data(), 0, key.data(), 8, out.data()));
  AesContext aes;
  for (unsigned bits : {0u, 64u, 127u, 129u, 512u}) EXPECT_FALSE(SecAesExpandKey(key.data(), bits, &aes)) << bits;
}

// A CCMP frame of the M.6.4 shape under a fixed key.
class CcmpUntrusted : public ::testing::Test {
 protected:
  // Runs before each test; a failed ASSERT here keeps the test body from running with an unset key
  // schedule.
  void SetUp() override { ASSERT_TRUE(SecAesExpandKey(tk_.data(), 128, &aes_)); }

  // Builds header, CCMP header, plaintext and 8 bytes for the MIC, then encrypts in place. The
  // same packet number must go into the CCMP header and the encrypt call, since the receiver takes
  // it from the header to build the nonce.
  Bytes Seal(const Bytes& header, const Bytes& plaintext, uint64_t pn) {
    Bytes ccmpHeader(kCcmpHeaderLength);
    SecCcmpWriteHeader(ccmpHeader.data(), pn, 0);
    Bytes mpdu = Concat({header, ccmpHeader, plaintext});
    const size_t plainLength = mpdu.size();
    mpdu.resize(plainLength + kCcmpMicLength);
    EXPECT_TRUE(SecCcmpEncrypt(&aes_, mpdu.data(), header.size(), plainLength, pn));
    return mpdu;
  }

  bool Open(const Bytes& frame, size_t headerLength) {
    ExactBlock in(frame);
    // The 16 is the CCMP header plus the MIC, 8 bytes each. The comparison keeps the unsigned
    // subtraction from wrapping on a short frame; a 73-byte frame with a 24-byte header gives 33.
    const size_t dataLength =
        frame.size() >= headerLength + 16 ? frame.size() - headerLength - 16 : 0;
    ExactBlock out(dataLength);
    return SecCcmpDecrypt(&aes_, in.data.get(), headerLength, in.size, out.data.get());
  }

  const Bytes tk_ = Hex("c97c1f67ce371185514a8a19f2bdd52f");
  const Bytes header_ =
      Hex("08 48 c3 2c 0f d2 e1 28 a5 7c 50 30 f1 84 44 08 ab ae a5 b8 fc ba 80 33");
  AesContext aes_;
};

TEST_F(CcmpUntrusted, RefusesAlteredFrames) {
  const Bytes plaintext = Text("payload of a protected data frame");
  const Bytes good = Seal(header_, plaintext, 0x0102030405);
  ASSERT_TRUE(Open(good, kMacHeaderLength));
  const size_t data = kMacHeaderLength + kCcmpHeaderLength;
  const struct {
    const char* what;
    size_t offset;
    uint8_t flip;
  } cases[] = {
      {"payload bit", data + 3, 0x10},
      {"last payload byte", good.size() - kCcmpMicLength - 1, 0x01},
      {"MIC byte", good.size() - 1, 0x80},
      {"address 1 (AAD)", 4, 0x01},
      {"address 2 (AAD and nonce)", 10, 0x01},
      {"fragment number (AAD)", 22, 0x01},
      {"PN0 (nonce)", kMacHeaderLength + 0, 0x01},
      {"PN5 (nonce)", kMacHeaderLength + 7, 0x01},
  };
  for (const auto& c : cases) {
    Bytes frame = good;
    frame[c.offset] ^= c.flip;
    EXPECT_FALSE(Open(frame, kMacHeaderLength)) << c.what;
  }
  // Bits the AAD masks out may differ between sender and receiver.
  for (uint8_t masked : {0x08, 0x10, 0x20}) {  // Retry, Power Management, More Data
    Bytes frame = good;
    // The header's second byte is 0x48, so flipping 0x08 clears Retry, while the other two flips
    // set their bits.
    frame[1] ^= masked;
    EXPECT_TRUE(Open(frame, kMacHeaderLength)) << int{masked};
  }
}

TEST_F(CcmpUntrusted, RefusesHeadersShorterThanTheirFrameControlAsks) {
  const Bytes plaintext = Text("body");
  struct Case {
    const char* what;
    uint8_t fc0, fc1;
    // The basic 24 bytes, plus 2 for QoS control (0x88) and 6 for the fourth address (both DS bits
    // set, 0x43).
    size_t needed;
  };
  const Case cases[] = {
      {"QoS data", 0x88, 0x40, 26},
      {"four addresses", 0x08, 0x43, 30},
      {"QoS data with four addresses", 0x88, 0x43, 32},
  };
  for (const Case& c : cases) {
    Bytes header(c.needed, 0x33);
    header[0] = c.fc0;
    header[1] = c.fc1;
    const Bytes good = Seal(header, plaintext, 1);
    EXPECT_TRUE(Open(good, c.needed)) << c.what;
    // The frame is whole; only the stated header length, 24, falls short of what its frame control
    // calls for.
    EXPECT_FALSE(Open(good, kMacHeaderLength)) << c.what;
    Bytes mpdu = good;
    EXPECT_FALSE(SecCcmpEncrypt(&aes_, mpdu.data(), kMacHeaderLength, good.size() - 8, 1)) << c.what;
    EXPECT_EQ(mpdu, good) << c.what << ": a refused encrypt changes nothing";
  }
  // One byte short of both headers, 31 instead of 32. The frame control is plain data, so 24 is
  // the right header length and only the total is too small.
  Bytes tooShortToEncrypt(kMacHeaderLength + kCcmpHeaderLength - 1, 0x08);
  tooShortToEncrypt[1] = 0x40;
  EXPECT_FALSE(SecCcmpEncrypt(&aes_, tooShortToEncrypt.data(), kMacHeaderLength,
                              tooShortToEncrypt.size(), 1));
}

TEST(UntrustedInput, OcbSetUpRefusesMissingContextAndBadTagLengths) {
  const Bytes key(kOcbKeyLength, 0x42);
  OcbContext ocb;
  EXPECT_EQ(SecOcbInitKey(key.data(), 8, nullptr), nullptr);
  EXPECT_EQ(SecOcbInitKey(key.data(), 0, &ocb), nullptr);
  EXPECT_EQ(SecOcbInitKey(key.data(), kOcbMaxTagLength + 1, &ocb), nullptr);
  // The largest tag length is itself allowed, and success returns the context that was passed in.
  EXPECT_EQ(SecOcbInitKey(key.data(), kOcbMaxTagLength, &ocb), &ocb);
}

}  // namespace
