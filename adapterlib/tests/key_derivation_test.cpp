// Tamsolib's hashes and pass-phrase key derivations, judged by the published
// WPA vectors, by OpenSSL libcrypto on the standards' own inputs and on
// random ones, and by a second implementation of the WEP methods in Python.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/md5.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "adapterlib/crypto/hmac_sha1.h"
#include "adapterlib/crypto/md5.h"
#include "adapterlib/crypto/sha1.h"
#include "adapterlib/crypto/key_derivation.h"
#include "adapterlib/crypto/pbkdf2_sha1.h"
#include "adapterlib/crypto/sha1_compress.h"

namespace tamsolib {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the characters without a terminating NUL, so size() is the exact message length; the ""
// entry becomes an empty vector.
Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Writes two lower-case digits a byte, so a 20-byte digest becomes 40 characters. Tests compare
// these texts rather than raw bytes so that a mismatch prints readably, and some cut them by that
// two-to-one ratio.
std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// Draws bytes from low to 255: with low 0x20 the remainder is 0 to 223 and the byte 32 to 255. The
// value of low must stay under 256, or the modulus is no longer positive. The generator is passed
// by reference, so each call goes on from the last, and a fixed seed repeats the same inputs on
// every run.
Bytes Random(std::mt19937& rng, size_t n, int low = 0) {
  Bytes v(n);
  for (auto& b : v) b = uint8_t(low + rng() % (256 - low));
  return v;
}

// Our SHA-1 and MD5 fed in random pieces, so block boundaries fall anywhere.
std::string OurSha1(const Bytes& m, std::mt19937& rng) {
  Sha1Context c;
  EXPECT_EQ(Sha1Reset(&c), kSha1Success);
  for (size_t i = 0; i < m.size();) {
    // A piece is 1 to 130 bytes, so it can be part of a 64-byte block or span more than two. It is
    // at least 1, which is what ends the loop. An empty message skips the loop and is finished
    // with no input call at all.
    size_t n = std::min(m.size() - i, size_t(1 + rng() % 130));
    EXPECT_EQ(Sha1Input(&c, m.data() + i, n), kSha1Success);
    i += n;
  }
  uint8_t d[kSha1DigestSize];
  EXPECT_EQ(Sha1ResultDigest(&c, d), kSha1Success);
  return Hex(d, sizeof d);
}

// Splits the message as OurSha1 does. Note the argument order at the end: Md5Final takes the
// digest first and the context second, the reverse of Sha1ResultDigest.
std::string OurMd5(const Bytes& m, std::mt19937& rng) {
  Md5Context c;
  Md5Init(&c);
  for (size_t i = 0; i < m.size();) {
    size_t n = std::min(m.size() - i, size_t(1 + rng() % 130));
    Md5Update(&c, m.data() + i, n);
    i += n;
  }
  uint8_t d[kMd5DigestSize];
  Md5Final(d, &c);
  return Hex(d, sizeof d);
}

// The buffer fits the longest digest OpenSSL has; n comes back as the real length, 20 for SHA-1
// and 16 for MD5, and just that much is turned into hex.
std::string OpensslDigest(const EVP_MD* md, const Bytes& m) {
  uint8_t d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EXPECT_EQ(EVP_Digest(m.data(), m.size(), d, &n, md, nullptr), 1);
  return Hex(d, n);
}

// The messages of FIPS 180-1 and RFC 1321's test suite, then random ones.
std::vector<Bytes> HashMessages() {
  std::vector<Bytes> v;
  for (const char* s : {"", "a", "abc", "message digest", "abcdefghijklmnopqrstuvwxyz",
                        "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                        "12345678901234567890123456789012345678901234567890123456789012345678901234567890"})
    v.push_back(FromText(s));
  // A million bytes are exactly 15625 blocks of 64, so the padding needs a whole block of its own.
  v.push_back(Bytes(1000000, 'a'));
  std::mt19937 rng(7);
  // Padding adds a 0x80 byte and an 8-byte length. With 55 bytes that makes 55 + 1 + 8 = 64 and
  // fits one block; with 56 it spills into a second. 119 and 120 are the same edge one block
  // later, and 64 and 128 end right on a block.
  for (size_t n : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u}) v.push_back(Random(rng, n));
  for (int i = 0; i < 40; ++i) v.push_back(Random(rng, rng() % 400));
  return v;
}

TEST(HashTest, Sha1AndMd5AgreeWithOpenssl) {
  // This generator decides just how the messages are split. HashMessages has a seed of its own, so
  // changing the splitting leaves the messages alone.
  std::mt19937 rng(11);
  for (const auto& m : HashMessages()) {
    SCOPED_TRACE("length " + std::to_string(m.size()));
    EXPECT_EQ(OurSha1(m, rng), OpensslDigest(EVP_sha1(), m));
    EXPECT_EQ(OurMd5(m, rng), OpensslDigest(EVP_md5(), m));
  }
}

TEST(HashTest, Sha1ContextRules) {
  const uint8_t byte = 'x';
  uint8_t d[kSha1DigestSize];
  Sha1Context c;
  EXPECT_EQ(Sha1Reset(nullptr), kSha1Null);
  ASSERT_EQ(Sha1Reset(&c), kSha1Success);
  // A refused null must leave the context usable: the same context takes a byte and gives its
  // digest below, without a reset in between.
  EXPECT_EQ(Sha1Input(&c, nullptr, 1), kSha1Null);
  EXPECT_EQ(Sha1Input(nullptr, &byte, 1), kSha1Null);
  // Asking for the digest with nowhere to put it must not finish the hash either, or the input on
  // the next line would be a state error.
  EXPECT_EQ(Sha1ResultDigest(&c, nullptr), kSha1Null);
  ASSERT_EQ(Sha1Input(&c, &byte, 1), kSha1Success);
  ASSERT_EQ(Sha1ResultDigest(&c, d), kSha1Success);
  // The digest can be read again; input after it spoils the context.
  uint8_t again[kSha1DigestSize];
  EXPECT_EQ(Sha1ResultDigest(&c, again), kSha1Success);
  EXPECT_EQ(0, std::memcmp(d, again, sizeof d));
  EXPECT_EQ(Sha1Input(&c, &byte, 1), kSha1StateError);
  // The error sticks: once input has come after the digest, even reading the digest fails until
  // Sha1Reset, though the same read succeeded just before.
  EXPECT_EQ(Sha1ResultDigest(&c, again), kSha1StateError);
  EXPECT_EQ(Sha1Input(&c, &byte, 1), kSha1StateError);
  ASSERT_EQ(Sha1Reset(&c), kSha1Success);
  EXPECT_EQ(Sha1Input(&c, &byte, 1), kSha1Success);
}

TEST(HmacTest, AgreesWithOpenssl) {
  struct Case {
    Bytes key, text;
  };
  // RFC 2202's HMAC-SHA1 keys and texts (keys of 20, 4, 25, 80 bytes), then random ones.
  std::vector<Case> cases = {
      {Bytes(20, 0x0b), FromText("Hi There")},
      {FromText("Jefe"), FromText("what do ya want for nothing?")},
      {Bytes(20, 0xaa), Bytes(50, 0xdd)},
      {Bytes(80, 0xaa), FromText("Test Using Larger Than Block-Size Key - Hash Key First")},
      {Bytes(80, 0xaa), FromText("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data")},
      {{}, {}},
  };
  Bytes k25;
  // The 25-byte key counts up from 0x01 to 0x19, so it is built in a loop and its case is added
  // after the list.
  for (int i = 1; i <= 25; ++i) k25.push_back(uint8_t(i));
  cases.push_back({k25, Bytes(50, 0xcd)});
  std::mt19937 rng(13);
  // Key lengths run from 0 to 149, on both sides of SHA-1's 64-byte block; HMAC hashes a longer
  // key first and pads a shorter one with zeros.
  for (int i = 0; i < 40; ++i) cases.push_back({Random(rng, rng() % 150), Random(rng, rng() % 300)});
  for (const auto& c : cases) {
    uint8_t ours[kSha1DigestSize], theirs[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    // The text comes before the key here, while OpenSSL's HMAC takes the key first. For the case
    // with both empty, data() may be null and both lengths are 0.
    HmacSha1(c.text.data(), int(c.text.size()), c.key.data(), int(c.key.size()), ours);
    static const uint8_t kNothing = 0;  // OpenSSL refuses a null key pointer, even of length 0
    ASSERT_NE(HMAC(EVP_sha1(), c.key.empty() ? &kNothing : c.key.data(), int(c.key.size()),
                   c.text.empty() ? &kNothing : c.text.data(), c.text.size(), theirs, &n),
              nullptr);
    EXPECT_EQ(Hex(ours, sizeof ours), Hex(theirs, n)) << "key " << c.key.size() << ", text " << c.text.size();
  }
}

// The published pass phrase / SSID / PSK vectors, kept in the tests' own data
// file (one a line; '#' starts a comment line).
struct PskVector {
  // The psk is compared with Hex's output, so the data file must hold it as 64 lower-case hex
  // digits.
  std::string passphrase, ssid, psk;
};
std::vector<PskVector> PublishedPskVectors() {
  // If the file cannot be opened, the first getline fails and the result is empty. Callers
  // therefore check the count before they rely on it.
  std::ifstream in(TAMSO_PSK_VECTORS);
  std::vector<PskVector> v;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    PskVector vector;
    // Fields are split at white space, so neither a pass phrase nor an SSID in the file can
    // contain a blank. A row with fewer than three fields is dropped without a message.
    if (row >> vector.passphrase >> vector.ssid >> vector.psk) v.push_back(vector);
  }
  return v;
}

TEST(WpaPassphraseHashTest, PublishedVectors) {
  const auto vectors = PublishedPskVectors();
  // Without this check a missing data file would leave the loop with nothing to do and the test
  // would pass.
  ASSERT_GE(vectors.size(), 2u) << "no vectors read from " << TAMSO_PSK_VECTORS;
  for (const auto& v : vectors) {
    uint8_t out[kWpaPassphraseHashSize];
    ASSERT_EQ(WpaPassphraseHash(v.passphrase.c_str(), int(v.passphrase.size()),
                                reinterpret_cast<const uint8_t*>(v.ssid.data()), int(v.ssid.size()), out),
              1);
    // The derivation yields two 20-byte SHA-1 blocks, 40 bytes in all, of which the PSK is the
    // first 32.
    EXPECT_EQ(Hex(out, 32), v.psk) << v.passphrase << " / " << v.ssid;
  }
}

TEST(WpaPassphraseHashTest, AgreesWithOpensslPbkdf2) {
  std::mt19937 rng(17);
  for (int i = 0; i < 12; ++i) {
    const Bytes phrase = Random(rng, 8 + rng() % 56, 0x20);  // 8 to 63
    const Bytes ssid = Random(rng, rng() % 33);               // 0 to 32
    uint8_t ours[kWpaPassphraseHashSize], theirs[kWpaPassphraseHashSize];
    ASSERT_EQ(WpaPassphraseHash(reinterpret_cast<const char*>(phrase.data()), int(phrase.size()), ssid.data(),
                                int(ssid.size()), ours),
              1);
    ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(phrase.data()), int(phrase.size()),
                                     ssid.data(), int(ssid.size()), 4096, sizeof theirs, theirs),
              1);
    // All 40 bytes are compared, so the 8 beyond the PSK, which the published vectors do not
    // cover, are checked too.
    EXPECT_EQ(Hex(ours, sizeof ours), Hex(theirs, sizeof theirs));
  }
}

// Each engine this processor has, one block and two side by side, on
// random phrases, salts, block indices and iteration counts (the small
// counts reach the loop's first and second turns), against OpenSSL.
TEST(Pbkdf2EngineTest, EachEngineAgreesWithOpenssl) {
  std::vector<Sha1Engine> engines = {Sha1Engine::Portable};
  // The SHA-NI engine joins the list just when the processor has it; elsewhere the test still
  // passes with the portable one, and the printed line tells which case ran.
  if (Sha1ShaNiAvailable()) engines.push_back(Sha1Engine::ShaNi);
  std::printf("SHA-1 engines tested: %s\n", engines.size() == 2 ? "portable and SHA-NI" : "portable only");
  std::mt19937 rng(23);
  for (int i = 0; i < 24; ++i) {
    const Bytes phrase = Random(rng, rng() % 100);  // keys over a block are hashed first
    const Bytes salt = Random(rng, rng() % 70);
    // The first eight rounds use 1 to 8 iterations in turn, the rest a random count from 1 to
    // 5000.
    const int iterations = i < 8 ? 1 + i : 1 + int(rng() % 5000);
    const int firstIndex = 1 + int(rng() % 3);
    // OpenSSL's output up to the end of block firstIndex + 1 (at most block 4).
    uint8_t theirs[4 * kSha1DigestSize];
    // Blocks firstIndex and firstIndex + 1 are bytes 20 * (firstIndex - 1) on of OpenSSL's output.
    ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(phrase.data()), int(phrase.size()),
                                     salt.data(), int(salt.size()), iterations,
                                     int(20 * (firstIndex + 1)), theirs),
              1);
    // With firstIndex 3, OpenSSL was asked for 80 bytes and the two blocks wanted, 3 and 4, are
    // bytes 40 to 79. PBKDF2 numbers its blocks from 1, hence the subtraction.
    const std::string expected = Hex(theirs + 20 * (firstIndex - 1), 40);
    for (Sha1Engine engine : engines) {
      SCOPED_TRACE("engine " + std::to_string(int(engine)) + ", phrase " + std::to_string(phrase.size()) +
                   ", salt " + std::to_string(salt.size()) + ", iterations " + std::to_string(iterations));
      uint8_t two[2 * kSha1DigestSize], one[kSha1DigestSize];
      Pbkdf2Sha1Blocks(engine, phrase.data(), phrase.size(), salt.data(), salt.size(), iterations, firstIndex, 2,
                       two);
      EXPECT_EQ(Hex(two, sizeof two), expected);
      Pbkdf2Sha1Blocks(engine, phrase.data(), phrase.size(), salt.data(), salt.size(), iterations,
                       firstIndex + 1, 1, one);
      // Skipping 40 hex digits skips the 20 bytes of the first block, so the block computed alone
      // must equal the second of the pair.
      EXPECT_EQ(Hex(one, sizeof one), expected.substr(40));
    }
  }
}

TEST(WpaPassphraseHashTest, LengthLimits) {
  // Both buffers are one longer than the limit and the cases pass shorter lengths into them. At 63
  // no NUL follows, so the derivation has to go by the length it is given.
  const std::string phrase64(64, 'p');
  const Bytes ssid33(33, 's');
  struct Case {
    int phraseLength, ssidLength, result;
  };
  // 63 and 32 are the greatest lengths accepted, and one more of either is refused. There is no
  // lower limit: a phrase of one character or none is derived as well, and checked against OpenSSL
  // below.
  for (const Case& c : {Case{63, 32, 1}, Case{64, 32, 0}, Case{63, 33, 0}, Case{1, 0, 1}, Case{0, 5, 1}}) {
    uint8_t out[kWpaPassphraseHashSize];
    std::memset(out, 0xA5, sizeof out);
    EXPECT_EQ(WpaPassphraseHash(phrase64.c_str(), c.phraseLength, ssid33.data(), c.ssidLength, out), c.result);
    if (c.result == 0) {
      EXPECT_EQ(Hex(out, sizeof out), Hex(Bytes(40, 0xA5).data(), 40)) << "written on refusal";
    }
    if (c.result == 1) {
      uint8_t theirs[kWpaPassphraseHashSize];
      ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(phrase64.c_str(), c.phraseLength, ssid33.data(), c.ssidLength, 4096,
                                       sizeof theirs, theirs),
                1);
      EXPECT_EQ(Hex(out, sizeof out), Hex(theirs, sizeof theirs));
    }
  }
}

// Runs the Python implementation over the phrases; one output line each.
std::vector<std::string> PythonWepKeys(const std::vector<std::string>& phrases) {
  // This must be a writable array, since mkstemp replaces the X's with the name it picked; the
  // command and the removal below use that name.
  char input[] = "/tmp/tamso-wep-phrases-XXXXXX";
  const int fd = mkstemp(input);
  EXPECT_GE(fd, 0);
  std::string text;
  // Phrases travel as hex, one to a line, so random bytes such as a newline cannot break the
  // format. The empty phrase becomes an empty line and still counts.
  for (const auto& p : phrases) text += Hex(reinterpret_cast<const uint8_t*>(p.data()), p.size()) + "\n";
  EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  close(fd);
  const char* python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string command = std::string(python) + " " + TAMSO_WEP_KEYS_REFERENCE + " < " + input;
  std::vector<std::string> lines;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) {
      std::string line = buffer;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    // pclose waits for the script and returns its exit status, so a script that fails is reported
    // even if it printed some lines. The input file is removed after that, when nobody reads it
    // any more.
    EXPECT_EQ(pclose(p), 0);
  }
  std::remove(input);
  return lines;
}

TEST(WepPassphraseTest, AgreeWithSecondImplementation) {
  std::mt19937 rng(19);
  std::vector<std::string> phrases = {"", "a", "abcd", "abcde", "hello world", std::string(63, 'q'),
                                      std::string(64, 'r'), std::string(100, 's')};
  for (int i = 0; i < 30; ++i) {
    Bytes b = Random(rng, 1 + rng() % 90, 1);  // no NUL: the phrases are C texts
    phrases.emplace_back(b.begin(), b.end());
  }
  const auto reference = PythonWepKeys(phrases);
  // The loop pairs the lines with the phrases by index, so a missing or extra line has to stop the
  // test here.
  ASSERT_EQ(reference.size(), phrases.size());
  for (size_t i = 0; i < phrases.size(); ++i) {
    SCOPED_TRACE("phrase " + std::to_string(i) + " of length " + std::to_string(phrases[i].size()));
    uint8_t out40[kWep40OutputSize];
    std::memset(out40, 0xEE, sizeof out40);
    const uint32_t state = WepKeysFromPassphrase40(phrases[i].c_str(), out40);
    std::string ours40;
    for (size_t j = 0; j < sizeof out40; ++j) {
      // Keys of 5 bytes start every 16 bytes: bytes 0 to 4 are written, 5 to 15 are a gap, and the
      // next key starts at 16.
      const bool written = j % 16 < 5;
      // Bytes between the keys stay as they were; so does everything for an empty phrase.
      if (!written || phrases[i].empty()) {
        EXPECT_EQ(out40[j], 0xEE) << "byte " << j;
        // Two dots stand for each gap byte, because the Python output marks the gaps the same way.
        ours40 += "..";
      } else {
        ours40 += Hex(&out40[j], 1);
      }
    }
    uint8_t out104[kWep104OutputSize];
    std::memset(out104, 0xEE, sizeof out104);
    WepKeyFromPassphrase104(phrases[i].c_str(), out104);
    const std::string ours104 = phrases[i].empty() ? "-" : Hex(out104, sizeof out104);
    if (phrases[i].empty()) {
      EXPECT_EQ(Hex(out104, sizeof out104), Hex(Bytes(16, 0xEE).data(), 16));
    }
    // A reference line is the 40-bit keys, the returned state in decimal and the 104-bit key,
    // parted by blanks. An empty phrase has "-" for both keys, but its state is still compared.
    EXPECT_EQ((phrases[i].empty() ? std::string("-") : ours40) + " " + std::to_string(state) + " " + ours104,
              reference[i]);
  }
}

// The module the utility loads carries the derivations under their export
// names; the phrase buffer handed to the 104-bit one is left as it was.
TEST(TamsolibExportsTest, DerivationsByName) {
  // The module is looked for beside the test program itself, so the test does not depend on the
  // working directory or the library search path.
  const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  void* module = dlopen((folder / "Tamsolib.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  using PasswordHash = int (*)(const char*, int, const unsigned char*, int, unsigned char*);
  using Passphrase64 = uint32_t (*)(const char*, unsigned char*);
  using Passphrase128 = void (*)(char*, unsigned char*);
  auto hash = reinterpret_cast<PasswordHash>(dlsym(module, "ZX_PasswordHash"));
  auto wep40 = reinterpret_cast<Passphrase64>(dlsym(module, "ZX_Passphrase64"));
  auto wep104 = reinterpret_cast<Passphrase128>(dlsym(module, "ZX_Passphrase128"));
  // dlsym gives null for a name the module does not export, so all three are checked before any
  // call. The casts are unchecked by the compiler: the types above must match the exported
  // functions.
  ASSERT_TRUE(hash && wep40 && wep104);

  const auto vectors = PublishedPskVectors();
  ASSERT_FALSE(vectors.empty());
  uint8_t psk[kWpaPassphraseHashSize];
  ASSERT_EQ(hash(vectors[0].passphrase.c_str(), int(vectors[0].passphrase.size()),
                 reinterpret_cast<const unsigned char*>(vectors[0].ssid.data()), int(vectors[0].ssid.size()), psk),
            1);
  EXPECT_EQ(Hex(psk, 32), vectors[0].psk);

  char phrase[64] = "abc";
  // Index 3 keeps its NUL, so the phrase is still "abc", while the bytes behind it become 0x44 to
  // 0x7F. A write anywhere in the buffer then shows in the comparison, and reading past the NUL
  // would change the key.
  for (size_t i = 4; i < sizeof phrase; ++i) phrase[i] = char(0x40 + i);
  char before[64];
  std::memcpy(before, phrase, sizeof phrase);
  uint8_t key[kWep104OutputSize];
  wep104(phrase, key);
  EXPECT_EQ(0, std::memcmp(before, phrase, sizeof phrase));
  uint8_t digest[MD5_DIGEST_LENGTH];
  std::string repeated;
  while (repeated.size() < 64) repeated += "abc";
  // The loop stops at 66 characters, 22 times "abc"; cut to 64 that is 21 repeats and a final "a".
  // The 104-bit method's output is the MD5 of these 64 characters.
  repeated.resize(64);
  EVP_Digest(repeated.data(), repeated.size(), digest, nullptr, EVP_md5(), nullptr);
  EXPECT_EQ(Hex(key, sizeof key), Hex(digest, sizeof digest));
  // The function pointers are not valid after this, so it comes after the last call through them.
  dlclose(module);
}

}  // namespace
}  // namespace tamsolib
