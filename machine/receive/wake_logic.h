// The chip's wake logic: while the function is out of D0 it looks at each
// frame the receive engine takes (good FCS, passed by the address filter,
// decrypted by the key table where it could be) and decides whether it is
// a wake event. Configuration register 0xD8 bit 2 enables it; then
// - 0x59 bit 5: a magic packet, a data frame whose body holds six 0xFF
//   bytes followed by sixteen copies of the station address;
// - 0x5E bit 1: any data frame to the station address;
// - the five pattern slots (page 1): a slot's byte mask selects bytes of
//   the frame body (bit j: body byte j, 64 bits for slots 0 and 1 at
//   0x84 + 8s, 128 for slots 2 to 4 at 0x94 + 16(s - 2)); the CRC-16 of
//   the selected bytes in order (register 0xFFFF, each byte least
//   significant bit first, polynomial 0x1021, complemented) must equal the
//   slot's CRC, the 16-bit half of 0xC4 + 4(s / 2) that s's parity names.
//   A slot with an all-zero mask, or one that selects bytes the body does
//   not have, matches nothing.
// The frame body is what follows the 802.11 header (and the IV of a
// decrypted frame); for a frame from the distribution system it starts
// with the LLC/SNAP header, so body byte 6 is the EtherType.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace machine {

class ChipModel;

enum class WakeSource : uint8_t { kMagicPacket, kOwnAddress, kPattern };

struct WakeEvent {
  WakeSource source;
  unsigned slot = 0;  // kPattern: the slot that matched
};

// `mpdu` as the key table left it; `decrypted` when it decrypted it.
std::optional<WakeEvent> MatchWakeFrame(const ChipModel& chip, const std::vector<uint8_t>& mpdu, bool decrypted);

// The CRC the pattern slots compare.
uint16_t WakeCrc(const uint8_t* bytes, size_t length);

}  // namespace machine
