// The AES-NI engine's detection and single-block calls. On processors of
// other architectures the engine is never available, and its calls (never
// reached) fall back to the portable code.
#include "driver/mac/crypto/crypto_aes_engines.h"
#include "driver/mac/crypto/crypto_aes_ni_rounds.h"

#ifdef TAMSO_HAS_AES_NI

namespace {

bool Detect() {
  // Fills the processor feature data that the next line reads, which matters if a call comes
  // before the runtime's own constructors have run.
  __builtin_cpu_init();
  // SSE4.1 brings SSSE3 with it, whose byte shuffle LoadRoundKeys uses to swap the key words.
  return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
}

template <int Rounds>
TAMSO_AES_NI_TARGET inline void EncryptBlock(const uint8_t* in, uint8_t* out,
                                             const AesContext* context) {
  aes_ni::RoundKeys<Rounds> keys;
  aes_ni::LoadRoundKeys(context->EncryptionKeys, keys);
  // The whole block sits in a register before anything is stored, so `out` may equal `in`; neither
  // needs alignment.
  __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  aes_ni::Encrypt1(keys, block);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
}

template <int Rounds>
TAMSO_AES_NI_TARGET inline void DecryptBlock(const uint8_t* in, uint8_t* out,
                                             const AesContext* context) {
  aes_ni::RoundKeys<Rounds> keys;
  // This schedule is already reversed, so K[0] is the last encryption round key and Decrypt1 walks
  // it forwards.
  aes_ni::LoadRoundKeys(context->DecryptionKeys, keys);
  __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  aes_ni::Decrypt1(keys, block);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
}

}  // namespace

bool SecAesNiAvailable() {
  // Detect runs on the first call only.
  static const bool available = Detect();
  return available;
}

// The target attribute must match the helpers', or their forced inlining into this function fails
// to compile.
__attribute__((target("aes,sse4.1"))) void SecAesNiEncryptBlock(const uint8_t* in, uint8_t* out,
                                                                const AesContext* context) {
  switch (context->Rounds) {
    case aes_ni::kRounds128: return EncryptBlock<aes_ni::kRounds128>(in, out, context);
    case aes_ni::kRounds192: return EncryptBlock<aes_ni::kRounds192>(in, out, context);
    // SecAesExpandKey stores only 10, 12 or 14 rounds, so this is the 256-bit key: 256 / 32 + 6 =
    // 14.
    default: return EncryptBlock<aes_ni::kRounds256>(in, out, context);
  }
}

__attribute__((target("aes,sse4.1"))) void SecAesNiDecryptBlock(const uint8_t* in, uint8_t* out,
                                                                const AesContext* context) {
  switch (context->Rounds) {
    case aes_ni::kRounds128: return DecryptBlock<aes_ni::kRounds128>(in, out, context);
    case aes_ni::kRounds192: return DecryptBlock<aes_ni::kRounds192>(in, out, context);
    default: return DecryptBlock<aes_ni::kRounds256>(in, out, context);
  }
}

#else

// The answer sends SecAesEncryptBlock and SecAesDecryptBlock to the portable code.
bool SecAesNiAvailable() {
  return false;
}

// Still defined here because SecAesEncryptBlock names it on every architecture.
void SecAesNiEncryptBlock(const uint8_t* in, uint8_t* out, const AesContext* context) {
  SecAesPortableEncryptBlock(in, out, context);
}

void SecAesNiDecryptBlock(const uint8_t* in, uint8_t* out, const AesContext* context) {
  SecAesPortableDecryptBlock(in, out, context);
}

#endif
