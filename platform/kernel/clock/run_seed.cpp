// The run seed and the per-generator seeds derived from it (see run_seed.h).
#include "platform/kernel/clock/run_seed.h"

#include <atomic>

namespace kernel {

namespace {

std::atomic<uint64_t> gRunSeed{kDefaultRunSeed};
std::atomic<uint64_t> gGeneration{0};

// SplitMix64's finaliser: spreads every input bit over the whole word.
uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

void SetRunSeed(uint64_t seed) {
  gRunSeed.store(seed);
  gGeneration.fetch_add(1);
}

uint64_t RunSeed() { return gRunSeed.load(); }

uint64_t RunSeedGeneration() { return gGeneration.load(); }

uint64_t SeedFor(std::string_view purpose) {
  // FNV-1a over the name, then mixed with the run seed.
  uint64_t hash = 0xCBF29CE484222325ull;
  for (char c : purpose) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3ull;
  }
  return Mix(RunSeed() ^ Mix(hash));
}

}  // namespace kernel
