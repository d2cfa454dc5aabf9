// Tamsolib's WPA pass-phrase hash (PBKDF2-HMAC-SHA1, 4,096 iterations, 40
// bytes) beside OpenSSL's PKCS5_PBKDF2_HMAC_SHA1 doing the same work, and the
// ratio of their rates (by CPU time) after the runs. BM_Ours takes the
// fastest SHA-1 engine of the processor, BM_OursPortable the portable one.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>

#include "adapterlib/crypto/key_derivation.h"
#include "adapterlib/crypto/pbkdf2_sha1.h"

namespace {

// The three benchmark bodies derive the same 40-byte key from this phrase and SSID, so their times
// compare directly. The reporter that main passes in notes each benchmark's CPU time by its name
// as runs are reported, and prints the ratios once the last run is done. A further variant needs
// both a registration and a name check in the reporter.
constexpr char kPhrase[] = "correct horse battery staple";
constexpr char kSsid[] = "TamsoNetwork";

void BM_Ours(benchmark::State& state) {
  uint8_t out[tamsolib::kWpaPassphraseHashSize];
  for (auto _ : state) {
    tamsolib::WpaPassphraseHash(kPhrase, int(std::strlen(kPhrase)), reinterpret_cast<const uint8_t*>(kSsid),
                                int(std::strlen(kSsid)), out);
    benchmark::DoNotOptimize(out);
  }
}

void BM_OursPortable(benchmark::State& state) {
  uint8_t out[tamsolib::kWpaPassphraseHashSize];
  for (auto _ : state) {
    // A SHA-1 digest has 20 bytes, so the 40 bytes of output take two PBKDF2 blocks, numbered from
    // 1.
    tamsolib::Pbkdf2Sha1Blocks(tamsolib::Sha1Engine::Portable, reinterpret_cast<const uint8_t*>(kPhrase),
                               std::strlen(kPhrase), reinterpret_cast<const uint8_t*>(kSsid), std::strlen(kSsid),
                               4096, 1, 2, out);
    benchmark::DoNotOptimize(out);
  }
}

void BM_Openssl(benchmark::State& state) {
  uint8_t out[tamsolib::kWpaPassphraseHashSize];
  for (auto _ : state) {
    PKCS5_PBKDF2_HMAC_SHA1(kPhrase, int(std::strlen(kPhrase)), reinterpret_cast<const uint8_t*>(kSsid),
                           int(std::strlen(kSsid)), 4096, sizeof out, out);
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursPortable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Openssl)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const double t = run.GetAdjustedCPUTime();
      if (run.benchmark_name() == "BM_Ours") ours_ = t;
      if (run.benchmark_name() == "BM_OursPortable") portable_ = t;
      if (run.benchmark_name() == "BM_Openssl") theirs_ = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // The stored values are times per iteration, so the rate ratio is their inverse: 2 ms for ours
    // against 3 ms for OpenSSL prints 1.50. The three registrations must share one Unit, because
    // adjusted times are expressed in it. A time still at 0 means that benchmark did not run, for
    // example because a filter left it out.
    if (ours_ > 0 && theirs_ > 0)
      std::printf("PSK derivations per second, ours/OpenSSL: %.2f\n", theirs_ / ours_);
    if (portable_ > 0 && theirs_ > 0)
      std::printf("PSK derivations per second, ours (portable)/OpenSSL: %.2f\n", theirs_ / portable_);
  }

 private:
  double ours_ = 0, portable_ = 0, theirs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
