// CKIP against a second implementation written in Python from the
// protocol's description (ckip_reference.py: its own TKIP S-box from the
// AES S-box, RC4, zlib's CRC-32, the cryptography module's AES and Python's
// big integers for the modulus): the key permutation for every DS
// combination, encapsulation over payloads of many lengths, and the CMIC
// over bodies of every length class; then the driver's own round trips:
// decapsulation, the transmit MIC header and the receive MIC check with DA
// and SA taken by the DS bits. There are no published CKIP vectors.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "driver/mac/crypto/crypto_ckip.h"
#include "driver/mac/crypto/crypto_wep.h"
#include "driver/mac/tests/cipher_test_support.h"
#include "driver/mac/tests/ckip_reference.h"

namespace {

class Ckip : public ::testing::Test {
 protected:
  Bytes RandomBytes(size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(random_());
    return b;
  }
  size_t Uniform(size_t low, size_t high) {
    return std::uniform_int_distribution<size_t>(low, high)(random_);
  }
  // A body from the CKIP SNAP header on: SNAP, a MIC field, sequence, data.
  Bytes MicBody(size_t n) {
    Bytes body = RandomBytes(n);
    std::copy(kCkipSnapHeader, kCkipSnapHeader + kCkipSnapLength, body.begin());
    return body;
  }
  std::mt19937 random_{20261216};
};

TEST_F(Ckip, PermutationEncapsulationAndMicMatchTheSecondImplementation) {
  struct Computed {
    std::string line;
    std::string ours;
  };
  std::vector<Computed> cases;
  for (int i = 0; i < 48; ++i) {
    const Bytes key = RandomBytes(kCkipKeyLength), iv = RandomBytes(kCkipIvLength);
    const uint8_t ds = static_cast<uint8_t>(i & 3);
    Bytes rc4Key(kCkipKeyLength);
    SecCkipKeyPermute(rc4Key.data(), key.data(), ds, iv.data());
    cases.push_back({"permute " + HexText(key) + " " + HexText({ds}) + " " + HexText(iv),
                     HexText(rc4Key)});
  }
  for (int i = 0; i < 48; ++i) {
    const Bytes key = RandomBytes(kCkipKeyLength), iv = RandomBytes(kCkipIvLength);
    const uint8_t ds = static_cast<uint8_t>(i & 3);
    const Bytes payload = RandomBytes(i < 8 ? static_cast<size_t>(i) : Uniform(0, 1600));
    // Frame control, then the IV header right before the payload.
    Bytes frame = Concat({Hex("08"), Bytes{ds}, RandomBytes(22), iv, Bytes{0x00}, payload, Bytes(4)});
    SecCkipEncapsulate(key.data(), frame.data(), frame.data() + 28, payload.size());
    cases.push_back({"encap " + HexText(key) + " " + HexText({ds}) + " " + HexText(iv) + " " +
                         HexText(payload),
                     HexText(Bytes(frame.begin() + 28, frame.end()))});
  }
  AesContext aes;
  for (int i = 0; i < 64; ++i) {
    const Bytes key = RandomBytes(kCkipKeyLength), da = RandomBytes(6), sa = RandomBytes(6);
    ASSERT_TRUE(SecAesExpandKey(key.data(), 128, &aes));
    // Every length mod 4 near the minimum, long bodies, and bodies the CMIC
    // refuses: too short, or without the CKIP SNAP header.
    Bytes body;
    if (i < 20) body = MicBody(kCkipMicHeaderLength + static_cast<size_t>(i));
    else if (i < 56) body = MicBody(Uniform(kCkipMicHeaderLength, 2400));
    else if (i < 60) body = MicBody(Uniform(kCkipSnapLength, kCkipMicHeaderLength - 1));
    else body = Concat({Hex("aaaa03000000 0800"), RandomBytes(Uniform(8, 100))});
    ExactBlock exact(body);
    uint8_t mic[kCkipMicLength];
    const bool ok = SecCkipComputeMic(&aes, da.data(), sa.data(), exact.data.get(), exact.size, mic);
    cases.push_back({"mic " + HexText(key) + " " + HexText(da) + " " + HexText(sa) + " " + HexText(body),
                     ok ? HexText(Bytes(mic, mic + kCkipMicLength)) : "refused"});
  }
  std::vector<std::string> lines;
  for (const Computed& c : cases) lines.push_back(c.line);
  const std::vector<std::string> reference = Reference(lines);
  ASSERT_EQ(reference.size(), cases.size()) << "the Python implementation did not answer every case";
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].ours, reference[i]) << cases[i].line;
}

TEST_F(Ckip, DecapsulationOpensWhatWasSealedAndRefusesAlteredOrShortFrames) {
  const Bytes key = RandomBytes(kCkipKeyLength);
  for (uint8_t ds = 0; ds < 4; ++ds) {
    const size_t header = ds == 3 ? 30 : 24;
    const Bytes payload = RandomBytes(100);
    Bytes frame = Concat({Hex("08"), Bytes{ds}, RandomBytes(header - 2), RandomBytes(3), Bytes{0x40},
                          payload, Bytes(kWepIcvLength)});
    SecCkipEncapsulate(key.data(), frame.data(), frame.data() + header + 4, payload.size());
    Bytes altered = frame;
    altered[header + 4 + 50] ^= 0x01;
    ExactBlock received(frame);
    ASSERT_TRUE(SecCkipDecrypt(key.data(), received.data.get(), received.size)) << int(ds);
    EXPECT_EQ(Bytes(received.data.get() + header + 4, received.data.get() + header + 4 + payload.size()),
              payload);
    EXPECT_FALSE(SecCkipDecrypt(key.data(), altered.data(), altered.size())) << int(ds);
    // Every length too short for header, IV header and ICV.
    for (size_t length = 0; length < header + kCkipIvHeaderLength + kWepIcvLength; ++length) {
      ExactBlock cut(Bytes(frame.begin(), frame.begin() + static_cast<long>(length)));
      EXPECT_FALSE(SecCkipDecrypt(key.data(), cut.data.get(), cut.size)) << length;
    }
  }
}

// The transmit side's MIC header, checked by the receive side for every DS
// combination (DA and SA from the addresses the DS bits name).
TEST_F(Ckip, MicHeaderInsertedOnTransmitVerifiesOnReceive) {
  AesContext aes;
  const Bytes key = RandomBytes(kCkipKeyLength);
  ASSERT_TRUE(SecAesExpandKey(key.data(), 128, &aes));
  struct Case {
    uint8_t ds;
    int daAddress, saAddress;  // 1-4: which address holds DA and SA
  };
  const Case cases[] = {{0, 1, 2}, {1, 3, 2}, {2, 1, 3}, {3, 3, 4}};
  uint32_t sequence = 0x01020304;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.ds));
    const size_t headerLength = c.ds == 3 ? 30 : 24;
    Bytes header = Concat({Hex("08"), Bytes{c.ds}, Hex("0000"), RandomBytes(headerLength - 4)});
    auto address = [&](int n) { return header.data() + (n == 4 ? 24 : 4 + 6 * (n - 1)); };
    const Bytes msdu = Concat({Hex("aaaa03000000 0800"), RandomBytes(Uniform(0, 300))});
    Bytes body(msdu.size() + kCkipMicGrowth);
    const uint32_t before = sequence;
    ASSERT_EQ(SecCkipInsertMic(&aes, address(c.daAddress), address(c.saAddress), msdu.data(),
                               msdu.size(), &sequence, body.data()),
              body.size());
    EXPECT_EQ(sequence, before + kCkipSequenceStep);
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 8), Hex("aaaa030040960002"));
    EXPECT_EQ(Bytes(body.begin() + 12, body.begin() + 16),
              (Bytes{uint8_t(before >> 24), uint8_t(before >> 16), uint8_t(before >> 8), uint8_t(before)}));
    EXPECT_EQ(Bytes(body.begin() + 16, body.end()), Bytes(msdu.begin() + 6, msdu.end()));

    ExactBlock frame(Concat({header, Hex("010203 00"), body}));
    EXPECT_TRUE(SecCkipVerifyMic(&aes, frame.data.get(), frame.size));
    for (size_t flip : {size_t{8}, size_t{13}, body.size() - 1}) {
      Bytes bad = Concat({header, Hex("010203 00"), body});
      bad[headerLength + 4 + flip] ^= 0x80;
      EXPECT_FALSE(SecCkipVerifyMic(&aes, bad.data(), bad.size())) << flip;
    }
    Bytes otherSource = Concat({header, Hex("010203 00"), body});
    otherSource[(c.saAddress == 4 ? 24 : 4 + 6 * (c.saAddress - 1))] ^= 0x02;
    EXPECT_FALSE(SecCkipVerifyMic(&aes, otherSource.data(), otherSource.size()));
  }
}

}  // namespace
