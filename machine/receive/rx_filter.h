// The chip's receive address filter: which destination addresses the
// receive engine takes from the air, decided by the receive configuration
// (I/O 0x44), the 64-bit multicast hash (I/O 0x08 bits 0-31, 0x0C bits
// 32-63) and the station address (I/O 0x00-0x05), as the driver programmed
// them.
//
// RX configuration bit 0 accepts every address; otherwise the broadcast
// address needs bit 3, any other group address bit 2 and its bit set in the
// hash, and an individual address bit 1 and equality with the station
// address. The hash of an address is the top six bits of the CRC register
// run over its six bytes (polynomial 0x04C11DB7, preset all ones, each byte
// least significant bit first, no final inversion): value v selects bit
// v & 7 of hash byte v >> 3, byte 0 being the low byte of I/O 0x08.
#pragma once

#include <array>
#include <cstdint>

namespace machine {

class ChipModel;

namespace chip {

// RX configuration bits of the address filter.
constexpr uint32_t kRxConfigAcceptAll = 1u << 0;
constexpr uint32_t kRxConfigAcceptOwn = 1u << 1;
constexpr uint32_t kRxConfigAcceptMulticast = 1u << 2;
constexpr uint32_t kRxConfigAcceptBroadcast = 1u << 3;

}  // namespace chip

using MacAddress = std::array<uint8_t, 6>;

// What the filter reads of the chip.
struct RxFilterConfig {
  uint32_t rxConfig = 0;
  uint64_t multicastHash = 0;  // bit n: hash value n
  MacAddress stationAddress{};
};

// The registers as the chip holds them now (stored values, no side effects).
RxFilterConfig ReadRxFilterConfig(const ChipModel& chip);

// The hash value (0-63) of a group address.
unsigned MulticastHashValue(const MacAddress& address);

// True when the receive engine takes a frame whose receiver address is
// `destination`.
bool RxFilterAccepts(const RxFilterConfig& config, const MacAddress& destination);

}  // namespace machine
