// The driver's software ciphers on the data path, each beside OpenSSL
// libcrypto doing the same work in the same run, over 1,500-byte frame
// bodies:
//   WEP   ours: per-frame RC4 key schedule, CRC-32 ICV, RC4 over body + ICV;
//         OpenSSL: EVP RC4 with a per-frame key over body + ICV, ICV by zlib.
//   WEP-tables  ours with the CRC-32 through the tables (the processor's
//         carry-less multiply left aside), beside the same OpenSSL side.
//   RC4   key schedule and keystream alone, ours and EVP RC4.
//   CRC-32 over 1,500 bytes, ours and zlib's crc32 (in the OpenSSL column).
//   TKIP  ours: Michael over addresses, priority and body, phase 1 + 2 key
//         mixing, WEP over body + MIC + ICV. OpenSSL has neither TKIP mixing
//         nor Michael, so its side runs the driver's Michael and mixing and
//         then does the WEP step itself: ICV by zlib, EVP RC4 under the
//         mixed key over body + MIC + ICV. Both sides do the same work.
//   CCMP  ours: SecCcmpEncrypt (nonce and AAD from the header, CCM with an
//         8-byte MIC); OpenSSL: EVP AES-128-CCM with the same nonce and AAD.
//   AES-128 block encryption: 94 blocks (1,504 bytes), ours block by block,
//         OpenSSL EVP AES-128-ECB (which pipelines independent blocks).
// Both sides use the AES instructions when the processor has them. The
// CCMP-tables and AES-tables rows run the driver's portable table code on
// the same work; to set them beside OpenSSL's software AES, run with
// OPENSSL_ia32cap=~0x200000200000000 (OpenSSL then leaves AES-NI aside).
// After the runs a table gives bytes/s of both sides and the ratio ours/OpenSSL.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/mac/crypto/crypto_aes.h"
#include "driver/mac/crypto/crypto_aes_engines.h"
#include "driver/mac/crypto/crypto_ccmp.h"
#include "driver/mac/crypto/crypto_crc32.h"
#include "driver/mac/crypto/crypto_crc32_engines.h"
#include "driver/mac/crypto/crypto_michael.h"
#include "driver/mac/crypto/crypto_rc4.h"
#include "driver/mac/crypto/crypto_rc4_crc32.h"
#include "driver/mac/crypto/crypto_tkip.h"
#include "driver/mac/crypto/crypto_wep.h"
#include "driver/mac/tests/openssl_oracle.h"

namespace {

constexpr size_t kFrameBody = 1500;
constexpr size_t kAesBytes = 1504;  // whole blocks
constexpr size_t kMichaelHeaderBytes = 16;  // DA, SA, priority and three reserved bytes

std::vector<uint8_t> Pattern(size_t n, uint8_t start) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(start + 7 * i);
  return v;
}

const std::vector<uint8_t> kKey16 = Pattern(16, 0x31);
const std::vector<uint8_t> kAddress = Pattern(kMacAddressLength, 0x02);
const std::vector<uint8_t> kMichaelKey = Pattern(kMichaelKeyLength, 0x90);

void Fail(benchmark::State& state, const char* what) {
  state.SkipWithError(what);
}

// Advances a 3-byte IV in front of the key, as the per-frame seed changes.
void NextSeed(std::vector<uint8_t>& seed) {
  if (++seed[0] == 0 && ++seed[1] == 0) ++seed[2];
}

void BM_WepOurs(benchmark::State& state) {
  std::vector<uint8_t> seed = Pattern(kWepSeedLength104, 0x10);
  std::vector<uint8_t> frame = Pattern(kFrameBody + kWepIcvLength, 0);
  for (auto _ : state) {
    NextSeed(seed);
    if (!SecWepEncrypt(seed.data(), seed.size(), frame.data(), kFrameBody, frame.data()))
      return Fail(state, "seed refused");
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBody);
}

void BM_WepOpenSsl(benchmark::State& state) {
  openssl_oracle::LoadProviders();
  openssl_oracle::CipherContext ctx;
  EVP_EncryptInit_ex(ctx.get(), EVP_rc4(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(kWepSeedLength104));
  std::vector<uint8_t> seed = Pattern(kWepSeedLength104, 0x10);
  std::vector<uint8_t> frame = Pattern(kFrameBody + kWepIcvLength, 0);
  for (auto _ : state) {
    NextSeed(seed);
    const uLong icv = crc32(0, frame.data(), kFrameBody);
    for (size_t i = 0; i < kWepIcvLength; ++i) frame[kFrameBody + i] = static_cast<uint8_t>(icv >> (8 * i));
    int n = 0;
    EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, seed.data(), nullptr);
    EVP_EncryptUpdate(ctx.get(), frame.data(), &n, frame.data(), static_cast<int>(frame.size()));
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBody);
}

// SecWepEncrypt's work with the CRC engine named: the tables.
void BM_WepTables(benchmark::State& state) {
  std::vector<uint8_t> seed = Pattern(kWepSeedLength104, 0x10);
  std::vector<uint8_t> frame = Pattern(kFrameBody + kWepIcvLength, 0);
  for (auto _ : state) {
    NextSeed(seed);
    Rc4State rc4;
    if (!SecRc4Init(&rc4, seed.data(), seed.size())) return Fail(state, "seed refused");
    const uint32_t icv = ~SecRc4CryptCrc32Portable(&rc4, frame.data(), frame.data(), kFrameBody, kCrc32Initial, false);
    uint8_t icvBytes[kWepIcvLength];
    for (size_t i = 0; i < kWepIcvLength; ++i) icvBytes[i] = static_cast<uint8_t>(icv >> (8 * i));
    SecRc4Crypt(&rc4, frame.data() + kFrameBody, icvBytes, kWepIcvLength);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBody);
}

void BM_Crc32Ours(benchmark::State& state) {
  const std::vector<uint8_t> frame = Pattern(kFrameBody, 0);
  for (auto _ : state) {
    uint32_t crc = SecCrc32(frame.data(), frame.size());
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBody);
}

void BM_Crc32Zlib(benchmark::State& state) {
  const std::vector<uint8_t> frame = Pattern(kFrameBody, 0);
  for (auto _ : state) {
    uLong crc = crc32(0, frame.data(), static_cast<uInt>(frame.size()));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBody);
}

void BM_Rc4Ours(benchmark::State& state) {
  std::vector<uint8_t> frame = Pattern(kFrameBody, 0);
  Rc4State rc4;
  for (auto _ : state) {
    if (!SecRc4Init(&rc4, kKey16.data(), kKey16.size())) return Fail(state, "key refused");
    SecRc4Crypt(&rc4, frame.data(), frame.data(), frame.size());
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBody);
}

void BM_Rc4OpenSsl(benchmark::State& state) {
  openssl_oracle::LoadProviders();
  openssl_oracle::CipherContext ctx;
  EVP_EncryptInit_ex(ctx.get(), EVP_rc4(), nullptr, nullptr, nullptr);
  std::vector<uint8_t> frame = Pattern(kFrameBody, 0);
  for (auto _ : state) {
    int n = 0;
    EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, kKey16.data(), nullptr);
    EVP_EncryptUpdate(ctx.get(), frame.data(), &n, frame.data(), static_cast<int>(frame.size()));
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBody);
}

void BM_TkipOurs(benchmark::State& state) {
  const size_t sealed = kFrameBody + kMichaelMicLength;
  std::vector<uint8_t> frame = Pattern(sealed + kWepIcvLength, 0);
  const std::vector<uint8_t> michaelHeader = Pattern(kMichaelHeaderBytes, 0x50);
  MichaelState michael;
  SecMichaelSetKey(&michael, kMichaelKey.data());
  uint8_t rc4Key[kTkipRc4KeyLength];
  uint64_t tsc = 0x10000;
  for (auto _ : state) {
    SecMichaelAppend(&michael, michaelHeader.data(), michaelHeader.size());
    SecMichaelAppend(&michael, frame.data(), kFrameBody);
    SecMichaelFinish(&michael, frame.data() + kFrameBody);
    ++tsc;
    SecTkipMixKeyWpa(rc4Key, static_cast<uint32_t>(tsc >> 16), static_cast<uint16_t>(tsc),
                     kAddress.data(), kKey16.data());
    if (!SecWepEncrypt(rc4Key, sizeof rc4Key, frame.data(), sealed, frame.data()))
      return Fail(state, "seed refused");
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBody);
}

void BM_TkipOpenSsl(benchmark::State& state) {
  openssl_oracle::LoadProviders();
  openssl_oracle::CipherContext ctx;
  EVP_EncryptInit_ex(ctx.get(), EVP_rc4(), nullptr, nullptr, nullptr);
  const size_t sealed = kFrameBody + kMichaelMicLength;
  std::vector<uint8_t> frame = Pattern(sealed + kWepIcvLength, 0);
  const std::vector<uint8_t> michaelHeader = Pattern(kMichaelHeaderBytes, 0x50);
  MichaelState michael;
  SecMichaelSetKey(&michael, kMichaelKey.data());
  uint8_t rc4Key[kTkipRc4KeyLength];
  uint64_t tsc = 0x10000;
  for (auto _ : state) {
    // Michael and the key mixing exist in no library: the driver's own, as
    // on the other side.
    SecMichaelAppend(&michael, michaelHeader.data(), michaelHeader.size());
    SecMichaelAppend(&michael, frame.data(), kFrameBody);
    SecMichaelFinish(&michael, frame.data() + kFrameBody);
    ++tsc;
    SecTkipMixKeyWpa(rc4Key, static_cast<uint32_t>(tsc >> 16), static_cast<uint16_t>(tsc),
                     kAddress.data(), kKey16.data());
    const uLong icv = crc32(0, frame.data(), static_cast<uInt>(sealed));
    for (size_t i = 0; i < kWepIcvLength; ++i) frame[sealed + i] = static_cast<uint8_t>(icv >> (8 * i));
    int n = 0;
    EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, rc4Key, nullptr);
    EVP_EncryptUpdate(ctx.get(), frame.data(), &n, frame.data(), static_cast<int>(frame.size()));
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBody);
}

// A data frame (FromDS, Protected) with its CCMP header slot and body.
std::vector<uint8_t> CcmpFrame() {
  std::vector<uint8_t> frame = Pattern(kMacHeaderLength + kCcmpHeaderLength + kFrameBody + kCcmpMicLength, 0);
  frame[0] = 0x08;
  frame[1] = 0x42;
  return frame;
}

void BM_CcmpOurs(benchmark::State& state) {
  AesContext aes;
  if (!SecAesExpandKey(kKey16.data(), 128, &aes)) return Fail(state, "key refused");
  std::vector<uint8_t> frame = CcmpFrame();
  const size_t plainLength = frame.size() - kCcmpMicLength;
  uint64_t pn = 1;
  for (auto _ : state) {
    if (!SecCcmpEncrypt(&aes, frame.data(), kMacHeaderLength, plainLength, pn++))
      return Fail(state, "frame refused");
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBody);
}

// The same frame through the portable CCM core (AAD and nonce as
// SecCcmpEncrypt builds them).
void BM_CcmpTables(benchmark::State& state) {
  AesContext aes;
  if (!SecAesExpandKey(kKey16.data(), 128, &aes)) return Fail(state, "key refused");
  std::vector<uint8_t> frame = CcmpFrame();
  uint8_t* data = frame.data() + kMacHeaderLength + kCcmpHeaderLength;
  uint64_t pn = 1;
  for (auto _ : state) {
    uint8_t aad[kCcmpMaxAadLength], nonce[kCcmNonceLength];
    size_t aadLength = 0;
    if (!SecCcmpBuildAadNonce(frame.data(), kMacHeaderLength, pn++, aad, &aadLength, nonce))
      return Fail(state, "frame refused");
    SecCcmProcessPortable(&aes, nonce, aad, aadLength, data, data, kFrameBody, false,
                          data + kFrameBody);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBody);
}

void BM_CcmpOpenSsl(benchmark::State& state) {
  openssl_oracle::CipherContext ctx;
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ccm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, openssl_oracle::kCcmNonceLength, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, openssl_oracle::kCcmTagLength, nullptr);
  EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, kKey16.data(), nullptr);
  std::vector<uint8_t> frame = CcmpFrame();
  uint8_t* data = frame.data() + kMacHeaderLength + kCcmpHeaderLength;
  uint64_t pn = 1;
  for (auto _ : state) {
    // The same nonce and AAD as the driver's side (built by our code, which
    // costs the OpenSSL side a few bytes of work it would otherwise do).
    uint8_t aad[kCcmpMaxAadLength], nonce[kCcmNonceLength];
    size_t aadLength = 0;
    if (!SecCcmpBuildAadNonce(frame.data(), kMacHeaderLength, pn++, aad, &aadLength, nonce))
      return Fail(state, "frame refused");
    int n = 0;
    EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, nullptr, nonce);
    EVP_EncryptUpdate(ctx.get(), nullptr, &n, nullptr, static_cast<int>(kFrameBody));
    EVP_EncryptUpdate(ctx.get(), nullptr, &n, aad, static_cast<int>(aadLength));
    EVP_EncryptUpdate(ctx.get(), data, &n, data, static_cast<int>(kFrameBody));
    EVP_EncryptFinal_ex(ctx.get(), data + kFrameBody, &n);
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, openssl_oracle::kCcmTagLength,
                        data + kFrameBody);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBody);
}

void BM_Aes128Ours(benchmark::State& state) {
  AesContext aes;
  if (!SecAesExpandKey(kKey16.data(), 128, &aes)) return Fail(state, "key refused");
  std::vector<uint8_t> data = Pattern(kAesBytes, 0);
  for (auto _ : state) {
    for (size_t i = 0; i < kAesBytes; i += kAesBlockSize)
      SecAesEncryptBlock(data.data() + i, data.data() + i, &aes);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kAesBytes);
}

void BM_Aes128Tables(benchmark::State& state) {
  AesContext aes;
  if (!SecAesExpandKey(kKey16.data(), 128, &aes)) return Fail(state, "key refused");
  std::vector<uint8_t> data = Pattern(kAesBytes, 0);
  for (auto _ : state) {
    for (size_t i = 0; i < kAesBytes; i += kAesBlockSize)
      SecAesPortableEncryptBlock(data.data() + i, data.data() + i, &aes);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kAesBytes);
}

void BM_Aes128OpenSsl(benchmark::State& state) {
  openssl_oracle::CipherContext ctx;
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, kKey16.data(), nullptr);
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  std::vector<uint8_t> data = Pattern(kAesBytes, 0);
  for (auto _ : state) {
    int n = 0;
    EVP_EncryptUpdate(ctx.get(), data.data(), &n, data.data(), static_cast<int>(kAesBytes));
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kAesBytes);
}

struct Pair {
  const char* name;
  void (*ours)(benchmark::State&);
  void (*openssl)(benchmark::State&);
};

const Pair kPairs[] = {
    {"WEP", BM_WepOurs, BM_WepOpenSsl},
    {"WEP-tables", BM_WepTables, BM_WepOpenSsl},
    {"RC4", BM_Rc4Ours, BM_Rc4OpenSsl},
    {"CRC-32", BM_Crc32Ours, BM_Crc32Zlib},
    {"TKIP", BM_TkipOurs, BM_TkipOpenSsl},
    {"CCMP", BM_CcmpOurs, BM_CcmpOpenSsl},
    {"AES-128", BM_Aes128Ours, BM_Aes128OpenSsl},
    {"CCMP-tables", BM_CcmpTables, BM_CcmpOpenSsl},
    {"AES-tables", BM_Aes128Tables, BM_Aes128OpenSsl},
};

// The console output as usual, and the bytes/s of each benchmark kept by
// name: the median when repetitions are asked for, else the single run.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = run.run_name.str();
      if (!median && medians_.count(name)) continue;
      auto it = run.counters.find("bytes_per_second");
      if (it == run.counters.end()) continue;
      rates[name] = it->second.value;
      if (median) medians_.insert(name);
    }
  }
  std::map<std::string, double> rates;

 private:
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const Pair& p : kPairs) {
    benchmark::RegisterBenchmark((std::string(p.name) + "/ours").c_str(), p.ours);
    benchmark::RegisterBenchmark((std::string(p.name) + "/openssl").c_str(), p.openssl);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%-12s %14s %14s %12s   (MB = 10^6 bytes)\n", "cipher", "ours MB/s",
              "OpenSSL MB/s", "ours/OpenSSL");
  for (const Pair& p : kPairs) {
    const auto ours = reporter.rates.find(std::string(p.name) + "/ours");
    const auto theirs = reporter.rates.find(std::string(p.name) + "/openssl");
    if (ours == reporter.rates.end() || theirs == reporter.rates.end() || theirs->second <= 0)
      continue;
    std::printf("%-12s %14.1f %14.1f %12.3f\n", p.name, ours->second / 1e6, theirs->second / 1e6,
                ours->second / theirs->second);
  }
  return 0;
}
