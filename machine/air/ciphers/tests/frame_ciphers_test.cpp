// The machine's MPDU ciphers against the published vectors: the TKIP key
// mixing (802.11i H.3), Michael (H.4 chain), the whole TKIP MPDU of
// 802.11-2012 M.6.3 and the CCMP MPDU of M.6.4; opening undoes sealing,
// and a flipped bit, a cut frame or the wrong key fail to open with the
// MPDU left as it was.
#include "machine/air/ciphers/frame_ciphers.h"

#include <gtest/gtest.h>

#include <string>

namespace machine::air {
namespace {

// Spaces are skipped and an odd last digit is dropped.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// The span views the vector without copying it, so the vector must hold at least N bytes and
// outlive the span. A temporary vector will do only within the call it is passed to.
template <size_t N>
std::span<const uint8_t, N> Fixed(const std::vector<uint8_t>& v) {
  return std::span<const uint8_t, N>(v.data(), N);
}

TEST(FrameCiphersTest, TkipKeyMixingAndMichaelGiveThePublishedValues) {
  const std::vector<uint8_t> tk = Hex("000102030405060708090a0b0c0d0e0f");
  const std::vector<uint8_t> ta = Hex("102233445566");
  // Both counters have the same upper 32 bits, so phase 1 gives the same result for both and the
  // keys differ through phase 2. The third key byte is the low byte of the counter, 00 and then
  // 01.
  struct Case {
    uint64_t tsc;
    const char* key;
  } cases[] = {{0, "00200033ea8d2f60ca6d1374234a660b"}, {1, "00200190ffdc314389a9d9d074fd20aa"}};
  for (const Case& c : cases) {
    const auto key = TkipMixKey(Fixed<16>(tk), Fixed<6>(ta), c.tsc);
    EXPECT_EQ(std::vector<uint8_t>(key.begin(), key.end()), Hex(c.key)) << "IV16 " << c.tsc;
  }

  struct Chain {
    const char* message;
    const char* mic;
  } chain[] = {{"", "82925c1ca1d130b8"},     {"M", "434721ca40639b3f"},    {"Mi", "e8f9becae97e5d29"},
               {"Mic", "90038fc6cf13c1db"}, {"Mich", "d55e100510128986"}, {"Michael", "0a942b124ecaa546"}};
  // Each MIC becomes the key of the next message, so one wrong step also spoils those after it.
  // The lengths 0 to 4 and 7 cover every remainder of Michael's 4-byte words.
  std::vector<uint8_t> key = Hex("0000000000000000");
  for (const Chain& c : chain) {
    const std::string m = c.message;
    const auto mic = Michael(Fixed<8>(key), {reinterpret_cast<const uint8_t*>(m.data()), m.size()});
    key.assign(mic.begin(), mic.end());
    EXPECT_EQ(key, Hex(c.mic)) << '"' << m << '"';
  }
}

TEST(FrameCiphersTest, TkipMpduOfTheStandardSealsAndOpens) {
  const std::vector<uint8_t> tk = Hex("12345678901234567890123456789012");
  const std::vector<uint8_t> micKey = Hex("3456789012345678");
  const std::vector<uint8_t> header = Hex("08422c00020304050608020304050607020304050607d002");
  const std::vector<uint8_t> body = Hex(
      "aaaa03000000080045000054000040004001a555c0a80a02c0a80a0108003ab000000000cd4c050000000000"
      "08090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f3031323334353637");
  // The second header byte, 0x42, has FromDS set, so the destination is address 1 (bytes 4-9) and
  // the source address 3 (bytes 16-21). Address 2 between them is the transmitter, which goes into
  // the key mixing instead.
  const auto mic = MsduMichael(Fixed<8>(micKey), Fixed<6>(std::vector<uint8_t>(header.begin() + 4, header.begin() + 10)),
                               Fixed<6>(std::vector<uint8_t>(header.begin() + 16, header.begin() + 22)), 0, body);
  EXPECT_EQ(std::vector<uint8_t>(mic.begin(), mic.end()), Hex("6881a3f3d648d03c"));

  const auto iv = TkipIvFor(1, 0);
  // For TSC 1 the bytes are TSC1 = 00, the seed byte 20, TSC0 = 01, then 20 for the extended-IV
  // bit with key id 0, and four zero bytes for TSC2-TSC5.
  EXPECT_EQ(std::vector<uint8_t>(iv.begin(), iv.end()), Hex("0020012000000000"));
  EXPECT_EQ(TkipTscOf(iv), 1u);
  std::vector<uint8_t> mpdu = header;
  mpdu.insert(mpdu.end(), iv.begin(), iv.end());
  mpdu.insert(mpdu.end(), body.begin(), body.end());
  mpdu.insert(mpdu.end(), mic.begin(), mic.end());
  const std::vector<uint8_t> plain = mpdu;
  ASSERT_TRUE(TkipSeal(mpdu, Fixed<16>(tk)));
  // The header (24 bytes) and IV (8) stay in the clear, so the ciphertext starts at 32. It is 104
  // bytes long: 92 of body, 8 of Michael MIC and 4 of ICV.
  EXPECT_EQ(std::vector<uint8_t>(mpdu.begin() + 32, mpdu.end()),
            Hex("c00e14fce7cfabc77547e666e57c0dac704a1e358a88c11c8e2e282e3801027a4656055ee93e9c254702e9735805ddb5"
                "769ba73f1ebb56e844ef912285d3dd6e541e823873558adba079068abd7f7f50959675acc4b4de9aa99c05f289a7c52fee"
                "5bfc14f6f8e5f8"));
  const std::vector<uint8_t> sealed = mpdu;
  ASSERT_TRUE(TkipOpen(mpdu, Fixed<16>(tk)));
  EXPECT_EQ(mpdu, plain);

  std::vector<uint8_t> flipped = sealed;
  // Byte 40 lies in the encrypted body. RC4 is a plain XOR, so the flip reaches the same bit of
  // the plaintext and the ICV no longer matches.
  flipped[40] ^= 0x04;
  EXPECT_FALSE(TkipOpen(flipped, Fixed<16>(tk)));
  flipped[40] ^= 0x04;
  EXPECT_EQ(flipped, sealed) << "a failed open leaves the MPDU as it was";
  std::vector<uint8_t> other = sealed;
  EXPECT_FALSE(TkipOpen(other, Fixed<16>(Hex("00000000000000000000000000000000"))));
  // 34 bytes leave only 2 after the header and IV, fewer than the 4-byte ICV.
  std::vector<uint8_t> cut(sealed.begin(), sealed.begin() + 34);
  EXPECT_FALSE(TkipOpen(cut, Fixed<16>(tk)));
}

TEST(FrameCiphersTest, CcmpMpduOfTheStandardSealsAndOpens) {
  const std::vector<uint8_t> tk = Hex("c97c1f67ce371185514a8a19f2bdd52f");
  const std::vector<uint8_t> header = Hex("0848c32c0fd2e128a57c5030f1844408abaea5b8fcba8033");
  const std::vector<uint8_t> data = Hex("f8ba1a55d02f85ae967bb62fb6cda8eb7e78a050");
  const auto ccmpHeader = CcmpHeaderFor(0xB5039776E70CULL, 0);
  // The PN's low bytes 0c and e7 come first, then a zero and the key-id byte 20, then 76 97 03 b5,
  // the upper four bytes from low to high.
  EXPECT_EQ(std::vector<uint8_t>(ccmpHeader.begin(), ccmpHeader.end()), Hex("0ce70020769703b5"));
  EXPECT_EQ(CcmpPnOf(ccmpHeader), 0xB5039776E70CULL);
  std::vector<uint8_t> mpdu = header;
  mpdu.insert(mpdu.end(), ccmpHeader.begin(), ccmpHeader.end());
  mpdu.insert(mpdu.end(), data.begin(), data.end());
  const std::vector<uint8_t> plain = mpdu;
  ASSERT_TRUE(CcmpSeal(mpdu, Fixed<16>(tk)));
  // 20 bytes of encrypted data followed by the 8-byte MIC.
  EXPECT_EQ(std::vector<uint8_t>(mpdu.begin() + 32, mpdu.end()),
            Hex("f3d0a2fe9a3dbf2342a643e43246e80c3c04d019" "7845ce0b16f97623"));
  const std::vector<uint8_t> sealed = mpdu;
  ASSERT_TRUE(CcmpOpen(mpdu, Fixed<16>(tk)));
  EXPECT_EQ(mpdu, plain);

  // A flipped bit in the body, in the MIC and in the protected header
  // fields each fail.
  for (size_t at : {size_t{36}, sealed.size() - 1, size_t{4}}) {
    std::vector<uint8_t> bad = sealed;
    bad[at] ^= 0x01;
    EXPECT_FALSE(CcmpOpen(bad, Fixed<16>(tk))) << "byte " << at;
    bad[at] ^= 0x01;
    EXPECT_EQ(bad, sealed);
  }
  // 39 bytes leave 7 after the header and CCMP header, one short of a MIC.
  std::vector<uint8_t> cut(sealed.begin(), sealed.begin() + 39);
  EXPECT_FALSE(CcmpOpen(cut, Fixed<16>(tk)));
}

}  // namespace
}  // namespace machine::air
