// The portable SHA-1 compression: eighty steps unrolled in groups of
// twenty, each group with its own round function and constant; message
// word t (from step 16 on) is made in place in a window of sixteen, so the
// schedule is never laid out whole.
#include "adapterlib/crypto/sha1_compress.h"

#include <utility>

namespace tamsolib {
namespace {

constexpr uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

struct Choose {
  static constexpr uint32_t kK = 0x5A827999;
  static uint32_t F(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
};
struct Parity {
  static uint32_t F(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
};
struct Parity1 : Parity {
  static constexpr uint32_t kK = 0x6ED9EBA1;
};
struct Majority {
  static constexpr uint32_t kK = 0x8F1BBCDC;
  static uint32_t F(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (d & (b | c)); }
};
struct Parity3 : Parity {
  static constexpr uint32_t kK = 0xCA62C1D6;
};

// Message word t: the block's own for t < 16, else made in the window from
// the four words it depends on (t - 3, t - 8, t - 14 and t - 16).
template <int t>
inline uint32_t Word(uint32_t* w) {
  if constexpr (t < 16) {
    return w[t];
  } else {
    const uint32_t v = Rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
    w[t & 15] = v;
    return v;
  }
}

// One step; the five working variables rotate by renaming: step t's a is
// v[(80 - t) % 5] and so on, so nothing is moved between steps.
template <typename Round, int t>
inline void Step(uint32_t* v, uint32_t* w) {
  uint32_t& a = v[(80 - t) % 5];
  uint32_t& b = v[(81 - t) % 5];
  uint32_t& c = v[(82 - t) % 5];
  uint32_t& d = v[(83 - t) % 5];
  uint32_t& e = v[(84 - t) % 5];
  e += Rotl(a, 5) + Round::F(b, c, d) + Round::kK + Word<t>(w);
  b = Rotl(b, 30);
}

template <typename Round, int first, int... offsets>
inline void Steps(uint32_t* v, uint32_t* w, std::integer_sequence<int, offsets...>) {
  (Step<Round, first + offsets>(v, w), ...);
}

}  // namespace

void Sha1Compress(uint32_t state[5], const uint32_t block[16]) {
  uint32_t w[16];
  for (int t = 0; t < 16; ++t) w[t] = block[t];
  uint32_t v[5] = {state[0], state[1], state[2], state[3], state[4]};
  constexpr auto twenty = std::make_integer_sequence<int, 20>();
  Steps<Choose, 0>(v, w, twenty);
  Steps<Parity1, 20>(v, w, twenty);
  Steps<Majority, 40>(v, w, twenty);
  Steps<Parity3, 60>(v, w, twenty);
  // After eighty steps the renaming has come round: v[0] is a again.
  for (int i = 0; i < 5; ++i) state[i] += v[i];
}

}  // namespace tamsolib
