// Fuzz target: the parser of a peer's WPA or RSN element takes bytes from
// any beacon or probe response on the air. The first input byte picks the
// form (bit 0: RSN), strictness (bit 1) and the pairwise cipher code (bits
// 2-4); the rest is the element body, in a heap block of its exact size so
// that any read past it is caught. What the parser reports must agree with
// its result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "driver/mac/security/security_element.h"
#include "driver/miniport/core/adapter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static AdapterContext* adapter = new AdapterContext{};
  const uint8_t flags = data[0];
  adapter->EncAlgorithm = (flags >> 2) & 7;
  const size_t length = size - 1;
  std::unique_ptr<uint8_t[]> body(new uint8_t[length ? length : 1]);
  if (length) std::memcpy(body.get(), data + 1, length);
  SecurityElementInfo info;
  const LONG status = SecParseWpaIe(adapter, body.get(), static_cast<ULONG>(length), &info,
                                    (flags & 1) != 0, (flags & 2) != 0);
  if (status != kSecElementOk) return 0;
  if (info.HasGroupSuite && info.GroupSuiteType > SuiteWep104) std::abort();
  if (info.PairwiseMatched && SecSuiteTypeToCipher(info.PairwiseSuiteType) != adapter->EncAlgorithm)
    std::abort();
  if ((flags & 2) && info.HasGroupSuite && length >= 16 && !info.PairwiseMatched) std::abort();
  if (info.HasAkmSuite && info.AkmSuiteType > kAkmPsk) std::abort();
  return 0;
}
