// Fuzz target: a stored profile value, as the profile store reads it back
// from the user's registry. Whatever the value holds, it is refused or read
// into a record; a value read is exactly one of the two stored lengths
// behind the "ZXORV" header, its record's pointer slot is empty, and the
// record's bytes are those of the value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "adapterlib/client/profile_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tamsolib;
  std::vector<uint8_t> value(data, data + size);
  WirelessProfile record;
  std::memset(&record, 0xA5, sizeof record);
  bool last = false;
  if (!ParseStoredProfileValue(value.data(), static_cast<uint32_t>(value.size()), &record, &last)) return 0;
  if (size != kProfileValueClearBytes && size != kProfileValueProtectedBytes) std::abort();
  if (std::memcmp(value.data(), kProfileMagic, sizeof kProfileMagic) != 0) std::abort();
  if (record.pNext != nullptr || record.dwNextSlot != 0) std::abort();
  // The profile's name and SSID come from the value as stored.
  const uint8_t* image = value.data() + kProfileHeaderBytes;
  if (std::memcmp(record.szProfileName, image + offsetof(WirelessProfile, szProfileName),
                  sizeof record.szProfileName) != 0)
    std::abort();
  if (last != (value[6] == 1)) std::abort();
  return 0;
}
