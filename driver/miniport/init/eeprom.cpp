// Bit-banged read of the serial EEPROM through the EEPROM command register:
// every clock edge is a register write followed by a 50 us stall; data into
// the part goes on bit 1, most significant bit first, and the part's data
// comes back on bit 0 after each rising edge.
#include "driver/miniport/init/eeprom.h"

#include "platform/kernel/ndis/ndis.h"

namespace {

void WriteCommand(ULONG_PTR IoBase, UCHAR value) {
  NdisRawWritePortUchar(IoBase + RegEepromCommand, value);
  NdisStallExecution(kEepromEdgeStallUs);
}

// One full clock pulse with `value` as the low level; returns the level.
UCHAR ClockPulse(ULONG_PTR IoBase, UCHAR value) {
  WriteCommand(IoBase, value | kEepromClock);
  WriteCommand(IoBase, value & ~kEepromClock);
  return value & ~kEepromClock;
}

// Shifts `count` bits of `bits` into the part, most significant first, and
// returns the register value with data in low again.
UCHAR ShiftOut(ULONG_PTR IoBase, UCHAR value, ULONG bits, UCHAR count) {
  for (int bit = count - 1; bit >= 0; --bit) {
    if ((bits >> bit) & 1u) {
      value |= kEepromDataIn;
    } else {
      value &= ~kEepromDataIn;
    }
    WriteCommand(IoBase, value);
    value = ClockPulse(IoBase, value);
  }
  value &= ~kEepromDataIn;
  NdisRawWritePortUchar(IoBase + RegEepromCommand, value);
  return value;
}

}  // namespace

UCHAR MpEepromAddressBits(ULONG_PTR IoBase) {
  ULONG rxConfig = 0;
  NdisRawReadPortUlong(IoBase + RegRxConfig, &rxConfig);
  return (rxConfig & kRxConfigEeprom93C56) != 0 ? kEepromAddressBits93C56
                                                : kEepromAddressBits93C46;
}

USHORT MpEepromReadWord(ULONG_PTR IoBase, UCHAR AddressBits, USHORT Word) {
  UCHAR current = 0;
  NdisRawReadPortUchar(IoBase + RegEepromCommand, &current);
  UCHAR value = (current & kEepromKeptBits) | kEepromModeProgram | kEepromChipSelect;
  NdisRawWritePortUchar(IoBase + RegEepromCommand, value);

  value = ShiftOut(IoBase, value, kEepromReadCommand, kEepromReadCommandBits);
  value = ShiftOut(IoBase, value, Word, AddressBits);

  USHORT data = 0;
  for (UCHAR i = 0; i < kEepromWordBits; ++i) {
    WriteCommand(IoBase, value | kEepromClock);
    UCHAR pins = 0;
    NdisRawReadPortUchar(IoBase + RegEepromCommand, &pins);
    data = static_cast<USHORT>((data << 1) | (pins & kEepromDataOut));
    WriteCommand(IoBase, value);
  }

  value &= ~(kEepromDataIn | kEepromChipSelect);
  NdisRawWritePortUchar(IoBase + RegEepromCommand, value);
  ClockPulse(IoBase, value);
  return data;
}
