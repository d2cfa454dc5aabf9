// RF register access by RF chip type. Each field of a word is masked to its
// width, so an oversized register or value cannot reach another register.
// Types without a word format (1, 4, 7 and values naming no chip) pass their
// arguments through as word, bit count and order flag; a bit count outside
// 1-32 sends nothing.
#include "driver/hal/rf/rf_access.h"

#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/rf/rf_serial_bus.h"

namespace {

// Turns a register number and a value into the serial word each RF chip type expects, and picks
// the path that word takes. On chip revision 0x00000100 a write is one 32-bit port write; on other
// revisions the word goes to a bit-banged sender. Each write records its path in
// Adapter->ThreeWireMode. Reads choose by RfChipType alone, without looking at the revision, and
// fewer types can be read than written.
constexpr ULONG kByteMask = 0xFF;

// Bit-banged word forms.
constexpr UINT kRfmdBits = 22;
// The field widths add up to the bit count: 18 value bits and 4 register bits make the 22 of this
// form. A changed mask needs its shift and its count changed with it.
constexpr ULONG kRfmdValueMask = 0x3FFFF;
constexpr UINT kPhilipsBits = 32;
constexpr ULONG kPhilipsRegisterMask = 0x7F;
constexpr ULONG kPhilipsMarker = 0x80;
constexpr UINT kGctBits = 21;
constexpr ULONG kGctValueMask = 0xFFFF;
constexpr ULONG kGctRegisterMask = 0x1F;
constexpr UINT kRfmd2Bits = 24;
constexpr ULONG kRfmd2ValueMask = 0x3FFFF;
constexpr ULONG kRfmd2RegisterMask = 0x3F;
constexpr UINT kMaxim2825Bits = 18;
constexpr ULONG kMaxim2825ValueMask = 0x3FFF;
constexpr ULONG kNibbleRegisterMask = 0xF;
constexpr ULONG kZpxValueMask = 0xFFF;

// Read address words and data lengths.
constexpr unsigned kReadAddressShift = 27;
constexpr UINT kReadDataBits = 12;
constexpr UINT kRfmd2ReadDataBits = 18;
constexpr ULONG kPhilipsReadCommand = 0x880;
constexpr ULONG kRfmd2ReadCommand = 0x20;

}  // namespace

void HalWriteRfRegister(AdapterContext* Adapter, ULONG Register, ULONG Value) {
  if (Adapter->ChipRevision == kChipRevision00000100) {
    Adapter->ThreeWireMode = 1;
    // RfChipType plays no part in this function on this path; the word comes from
    // HalHardwareThreeWireWord.
    HalWrite32(Adapter, RegRfPinsOutput, HalHardwareThreeWireWord(Adapter, Register, Value));
    return;
  }
  Adapter->ThreeWireMode = 0;
  switch (Adapter->RfChipType) {
    case RfRfmd:
      HalRfSerialWrite(Adapter, ((Value & kRfmdValueMask) << 4) | (Register & kNibbleRegisterMask),
                       kRfmdBits, FALSE);
      break;
    case RfPhilips:
      // The value has no mask: the shift by 8 in a 32-bit ULONG keeps its low 24 bits. Register 4
      // with value 0x123 gives 0x12384, where 0x84 is the register plus the marker.
      HalRfSerialWrite(Adapter, (Value << 8) | (Register & kPhilipsRegisterMask) | kPhilipsMarker,
                       kPhilipsBits, TRUE);
      break;
    case RfGct:
      HalRfSerialWrite(Adapter, ((Value & kGctValueMask) << 5) | (Register & kGctRegisterMask),
                       kGctBits, TRUE);
      break;
    case RfRfmd2:
      // Here the register sits above the value: register 5 with value 0x123 gives 0x140123.
      HalRfSerialWrite(Adapter,
                       ((Register & kRfmd2RegisterMask) << 18) | (Value & kRfmd2ValueMask),
                       kRfmd2Bits, FALSE);
      break;
    case RfMaxim2825:
      HalRfSerialWrite(Adapter,
                       ((Value & kMaxim2825ValueMask) << 4) | (Register & kNibbleRegisterMask),
                       kMaxim2825Bits, FALSE);
      break;
    case RfZpx6B01:
    case RfZpx6B02:
    case RfZpx6B01v2:
      HalRfSerialWriteDualEdge(Adapter,
                               ((Value & kZpxValueMask) << 4) | (Register & kNibbleRegisterMask));
      break;
    default:
      // Register is the word itself, and the low byte of Value is the bit count: Value 0x10C sends
      // 12 bits.
      HalRfSerialWrite(Adapter, Register, Value & kByteMask, (Register & kByteMask) != 0);
      break;
  }
}

ULONG HalReadRfRegister(AdapterContext* Adapter, ULONG Register) {
  switch (Adapter->RfChipType) {
    case RfZpx6B01:
      // The register number goes into bits 27-30: register 9 gives 0x48000000.
      return HalRfSerialRead(Adapter, (Register & kNibbleRegisterMask) << kReadAddressShift, FALSE,
                             kReadDataBits);
    case RfZpx6B01v2:
      // The shift alone limits the number to its low five bits: register 6 gives 0x30000000.
      return HalRfSerialRead(Adapter, Register << kReadAddressShift, FALSE, kReadDataBits);
    case RfType1:
    case RfGct:
      // The request word is 0 whatever Register is.
      return HalRfSerialRead(Adapter, 0, FALSE, kReadDataBits);
    case RfPhilips:
      // The command already holds the 0x80 marker of the write words: register 5 gives 0x885.
      return HalRfSerialRead(Adapter, (Register & kPhilipsRegisterMask) | kPhilipsReadCommand, TRUE,
                             kReadDataBits);
    case RfRfmd2:
      return HalRfSerialRead(Adapter, (Register & kByteMask) | kRfmd2ReadCommand, FALSE,
                             kRfmd2ReadDataBits);
    default:
      // Types 8 and 10 end here although they can be written, so a caller cannot tell this 0 from
      // a register that holds 0.
      return 0;
  }
}
