// Fuzz target: what a PEAP server sends inside its tunnel, taken apart by
// the SDK's parsers: an EAP-MSCHAPv2 packet (the type's data) and an
// Extensions packet's Result TLV. Whatever the bytes, each parser takes or
// refuses them and never reads outside them; what it takes is within them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "outside/sdk/sdk_mschapv2.h"
#include "outside/sdk/sdk_peap_tlv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (const auto request = acsdk::mschapv2::ParseRequest(bytes)) {
    if (request->message.size() > size) std::abort();
    if (request->opCode != 1 && request->opCode != 3 && request->opCode != 4) std::abort();
  }
  if (const auto status = acsdk::PeapResultStatus(bytes)) {
    if (*status != acsdk::kPeapResultSuccess && *status != acsdk::kPeapResultFailure) std::abort();
  }
  return 0;
}
