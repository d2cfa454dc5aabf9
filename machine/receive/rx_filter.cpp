// The receive address filter of the chip.
#include "machine/receive/rx_filter.h"

#include "machine/chip/chip_model.h"
#include "machine/chip/chip_registers.h"

namespace machine {

using namespace chip;

namespace {

constexpr uint32_t kCrcPolynomial = 0x04C11DB7;
constexpr unsigned kHashShift = 26;  // the top six bits of the register

// True for the broadcast address too, whose first byte also has this bit set.
bool IsGroupAddress(const MacAddress& address) { return (address[0] & 0x01) != 0; }

bool IsBroadcast(const MacAddress& address) {
  for (uint8_t b : address) {
    if (b != 0xFF) return false;
  }
  return true;
}

}  // namespace

RxFilterConfig ReadRxFilterConfig(const ChipModel& chip) {
  RxFilterConfig config;
  config.rxConfig = chip.Stored(kRegRxConfig);
  // Widened to 64 bits before the shift, since shifting a 32-bit value by 32 is undefined.
  config.multicastHash = uint64_t{chip.Stored(kRegMulticastHash4)} << 32 |
                         chip.Stored(kRegMulticastHash0);
  const uint32_t low = chip.Stored(kRegMacAddress0);
  const uint32_t high = chip.Stored(kRegMacAddress4);
  // The low byte of each register comes first: 0x33221100 gives address bytes 00 11 22 33.
  for (unsigned i = 0; i < 4; ++i) config.stationAddress[i] = static_cast<uint8_t>(low >> (8 * i));
  for (unsigned i = 0; i < 2; ++i) config.stationAddress[4 + i] = static_cast<uint8_t>(high >> (8 * i));
  return config;
}

unsigned MulticastHashValue(const MacAddress& address) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t byte : address) {
    for (unsigned bit = 0; bit < 8; ++bit) {
      // Taken before the shift below, which pushes the register's top bit out.
      const bool feedback = ((crc >> 31) ^ (byte >> bit)) & 1;
      crc <<= 1;
      if (feedback) crc ^= kCrcPolynomial;
    }
  }
  return crc >> kHashShift;
}

bool RxFilterAccepts(const RxFilterConfig& config, const MacAddress& destination) {
  if (config.rxConfig & kRxConfigAcceptAll) return true;
  // Must come before the group test: broadcast is a group address as well, and a full hash would
  // otherwise let it in with bit 3 clear.
  if (IsBroadcast(destination)) return (config.rxConfig & kRxConfigAcceptBroadcast) != 0;
  if (IsGroupAddress(destination)) {
    // The hash value is at most 63, so the shift stays inside the 64-bit hash; value 31 tests bit
    // 31.
    return (config.rxConfig & kRxConfigAcceptMulticast) != 0 &&
           (config.multicastHash >> MulticastHashValue(destination) & 1) != 0;
  }
  return (config.rxConfig & kRxConfigAcceptOwn) != 0 && destination == config.stationAddress;
}

}  // namespace machine
