// The seed of a run. Generators of the machine and of the programs draw
// their starting values from it instead of from the time of day, so a run on
// virtual time comes out the same from the same seed. The host sets it from
// its command line; a process that sets none runs with kDefaultRunSeed.
#pragma once

#include <cstdint>
#include <string_view>

namespace kernel {

inline constexpr uint64_t kDefaultRunSeed = 1;

// Setting the seed (again) starts a new run: generators seeded from it
// start over, which they see from the changed generation.
void SetRunSeed(uint64_t seed);
uint64_t RunSeed();
uint64_t RunSeedGeneration();

// A seed for one generator, named by what it is for: the same run seed and
// name give the same value, different names independent-looking ones.
uint64_t SeedFor(std::string_view purpose);

}  // namespace kernel
