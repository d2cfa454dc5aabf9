// The RF serial bus at pin level: which lines the driver takes over (the
// select mask), the pin-enable restore, the four bit-banged transactions and
// the hardware shifter words.
#include "driver/hal/rf/rf_serial_bus.h"

#include <array>

#include "driver/hal/hal_delay.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "platform/kernel/ndis/ndis_timer.h"

namespace {

constexpr UCHAR kBoardTypeWithoutSelectBit = 1;
constexpr USHORT kSelectMaskLowByte = 0x00FF;
constexpr USHORT kPinEnableMaxim2825 = 0x1FFF;
constexpr USHORT kPinEnableSingleBand = 0x1BFF;
constexpr UINT kMaxWordBits = 32;

// Single-edge write: base bits (bit 3 and bit 7 set), select and end values.
constexpr USHORT kSingleEdgeBaseBits = 0x88;
constexpr USHORT kSingleEdgeSelect = 0x87;
constexpr USHORT kSingleEdgeIdleOutput = 0x84;
constexpr USHORT kSingleEdgeIdleSelect = 0x88;
constexpr ULONG kSingleEdgeSettleUs = 1000;
constexpr unsigned kDataSetupWrites = 2;
constexpr unsigned kClockHighWrites = 3;

// Dual-edge and block writes: delays in bus units, the word length.
constexpr UINT kDualEdgeWordBits = 16;
constexpr UINT kDualEdgeFrameDelay = 10;
constexpr UINT kDualEdgeLatchDelay = 2;
constexpr UINT kBlockFrameDelay = 2;
constexpr UINT kBlockBitDelay = 1;

// Read: address bits, waits in microseconds, turnaround pin values.
constexpr unsigned kReadAddressBits = 5;
constexpr unsigned kReadAddressTopBit = 31;
constexpr ULONG kReadLatchWaitUs = 4;
constexpr ULONG kReadOpenWaitUs = 5;
constexpr ULONG kReadBitWaitUs = 2;
constexpr USHORT kReadTurnaroundPins = 0x0E;
constexpr USHORT kReadEndOutput = 0x3A0;

constexpr USHORT kDataOf(bool bit) { return bit ? kRfPinData : 0; }

USHORT ReadPins(AdapterContext* Adapter, ULONG reg) { return HalRead16(Adapter, reg); }
void Out(AdapterContext* Adapter, USHORT value) { HalWrite16(Adapter, RegRfPinsOutput, value); }

// Walks the bits of a word in the order they are sent.
class BitCursor {
 public:
  // Bits must be 1 to 32, since the first mask is a shift by bits - 1. HalRfSerialWrite checks
  // this and the dual-edge write passes 16. The four bits 1010 come out as 1, 0, 1, 0, or as 0, 1,
  // 0, 1 with lsbFirst.
  BitCursor(ULONG word, UINT bits, bool lsbFirst)
      : word_(word), mask_(lsbFirst ? 1u : 1u << (bits - 1)), lsbFirst_(lsbFirst) {}
  bool Next() {
    const bool bit = (word_ & mask_) != 0;
    mask_ = lsbFirst_ ? mask_ << 1 : mask_ >> 1;
    return bit;
  }

 private:
  ULONG word_;
  ULONG mask_;
  bool lsbFirst_;
};

// One clock period carrying two bits: the first sampled on the rising
// edge, the second on the falling edge. `writesHigh` writes are made while
// the clock is high for each bit; `delayUnits` follow every pin change.
void DualEdgePeriod(AdapterContext* Adapter, USHORT base, bool first, bool second,
                    unsigned writesHigh, UINT delayUnits) {
  // The first bit is put on the data line while the clock is low, so it is stable when the clock
  // rises.
  Out(Adapter, base | kDataOf(first));
  HalBusDelay(Adapter, delayUnits);
  for (unsigned w = 0; w < writesHigh; ++w) Out(Adapter, base | kDataOf(first) | kRfPinClock);
  HalBusDelay(Adapter, delayUnits);
  // Data changes to the second bit while the clock stays high, so that bit is in place before the
  // falling edge. With writesHigh at 2 a period takes six output writes, with 1 it takes four.
  for (unsigned w = 0; w < writesHigh; ++w) Out(Adapter, base | kDataOf(second) | kRfPinClock);
  HalBusDelay(Adapter, delayUnits);
  Out(Adapter, base | kDataOf(second));
  HalBusDelay(Adapter, delayUnits);
}

}  // namespace

USHORT HalRfSelectMask(AdapterContext* Adapter) {
  if (Adapter->RfChipType == RfMaxim2825 || Adapter->BoardType == kBoardTypeWithoutSelectBit) {
    return 0;
  }
  USHORT mask = kRfSelectMaskBit;
  if (Adapter->ChipRevision == kChipRevision01000200 && Adapter->EnableGPIO0) {
    // The mask bit is bit 10, above the low byte, so the result is 0: 0x0400 & 0x00FF = 0.
    mask &= kSelectMaskLowByte;
  }
  return mask;
}

void HalRestoreRfPinEnable(AdapterContext* Adapter) {
  switch (Adapter->RfChipType) {
    case RfMaxim2825:
      HalWrite16(Adapter, RegRfPinsEnable, kPinEnableMaxim2825);
      break;
    case RfZpx6B01:
    case RfZpx6B01v2:
      HalWrite16(Adapter, RegRfPinsEnable, kPinEnableSingleBand);
      break;
    // Other types keep the enable value the caller left. After HalRfSerialWriteDualEdge their
    // serial pins therefore stay enabled.
    default:
      break;
  }
}

void HalRfSerialWrite(AdapterContext* Adapter, ULONG Word, UINT Bits, BOOLEAN LsbFirst) {
  // Out-of-range lengths return before any pin is touched, which also keeps BitCursor's shift
  // valid.
  if (Bits == 0 || Bits > kMaxWordBits) return;
  const USHORT mask = HalRfSelectMask(Adapter);
  // Output bits outside the serial lines are carried over from the register, so driving the bus
  // does not disturb them.
  const auto base = static_cast<USHORT>((ReadPins(Adapter, RegRfPinsOutput) & ~kRfPinsSerial) |
                                        kSingleEdgeBaseBits);
  HalRestoreRfPinEnable(Adapter);
  HalWrite16(Adapter, RegRfPinsSelect, kSingleEdgeSelect | mask);
  BitCursor cursor(Word, Bits, LsbFirst);
  for (UINT bit = 0; bit < Bits; ++bit) {
    const USHORT state = base | kDataOf(cursor.Next());
    // Repeating the same write stretches the phase: two writes of data setup, three with the clock
    // high and one with it low again, six for each bit.
    for (unsigned w = 0; w < kDataSetupWrites; ++w) Out(Adapter, state);
    for (unsigned w = 0; w < kClockHighWrites; ++w) Out(Adapter, state | kRfPinClock);
    Out(Adapter, state);
  }
  // Raising the latch after the last bit closes the word. It is held for 1 ms before the pins go
  // to their idle values.
  Out(Adapter, base | kRfPinLatch);
  HalDelay(Adapter, kSingleEdgeSettleUs);
  Out(Adapter, kSingleEdgeIdleOutput);
  HalWrite16(Adapter, RegRfPinsSelect, kSingleEdgeIdleSelect | mask);
}

void HalRfSerialWriteDualEdge(AdapterContext* Adapter, ULONG Word) {
  const USHORT mask = HalRfSelectMask(Adapter);
  const auto base = static_cast<USHORT>(ReadPins(Adapter, RegRfPinsOutput) & ~kRfPinsAll);
  const USHORT enable = ReadPins(Adapter, RegRfPinsEnable);
  const USHORT select = ReadPins(Adapter, RegRfPinsSelect);
  HalWrite16(Adapter, RegRfPinsEnable, enable | kRfPinsSerial);
  HalWrite16(Adapter, RegRfPinsSelect, select | mask | kRfPinsSerial);

  HalBusDelay(Adapter, kDualEdgeFrameDelay);
  // A latch pulse, high and then low, opens the frame; the latch stays low while the bits are
  // clocked.
  Out(Adapter, base | kRfPinLatch);
  HalBusDelay(Adapter, kDualEdgeLatchDelay);
  Out(Adapter, base);
  HalBusDelay(Adapter, kDualEdgeFrameDelay);

  BitCursor cursor(Word, kDualEdgeWordBits, false);
  // Sixteen bits take eight clock periods. For 0x8001 the first period carries 1 and 0, the last 0
  // and 1.
  for (UINT bit = 0; bit < kDualEdgeWordBits; bit += 2) {
    const bool first = cursor.Next();
    const bool second = cursor.Next();
    DualEdgePeriod(Adapter, base, first, second, 2, 0);
  }

  Out(Adapter, base | kRfPinLatch);
  HalBusDelay(Adapter, kDualEdgeFrameDelay);
  Out(Adapter, base | kRfPinLatch);
  // The serial lines are given back by clearing their select bits, even if they were set on entry,
  // while the mask bit stays set.
  HalWrite16(Adapter, RegRfPinsSelect, static_cast<USHORT>((select & ~kRfPinsSerial) | mask));
  HalRestoreRfPinEnable(Adapter);
}

ULONG HalRfSerialRead(AdapterContext* Adapter, ULONG AddressWord, BOOLEAN LsbFirst, UINT DataBits) {
  // An invalid length returns 0 without using the bus, so a caller cannot tell it from a register
  // that reads as 0.
  if (DataBits == 0 || DataBits > kMaxWordBits) return 0;
  const USHORT mask = HalRfSelectMask(Adapter);
  // All three pin registers are saved before the first change, because the end of the read builds
  // its final values from them.
  const USHORT output = ReadPins(Adapter, RegRfPinsOutput);
  const USHORT enable = ReadPins(Adapter, RegRfPinsEnable);
  const USHORT select = ReadPins(Adapter, RegRfPinsSelect);
  HalWrite16(Adapter, RegRfPinsEnable, enable | kRfPinsAll);
  HalWrite16(Adapter, RegRfPinsSelect, select | mask | kRfPinsAll);
  const auto base = static_cast<USHORT>(output & ~kRfPinsAll);

  Out(Adapter, base | kRfPinLatch);
  NdisStallExecution(kReadLatchWaitUs);
  Out(Adapter, base);
  NdisStallExecution(kReadOpenWaitUs);

  // Address: two bits per clock period, the fifth on a rising edge.
  std::array<bool, kReadAddressBits> address{};
  for (unsigned i = 0; i < kReadAddressBits; ++i) {
    // Most significant bit first takes bits 31 down to 27, so address 10110 has to arrive as
    // 0xB0000000. LsbFirst takes bits 0 to 4 instead and has no effect on the order of the data
    // bits.
    const unsigned position = LsbFirst ? i : kReadAddressTopBit - i;
    address[i] = ((AddressWord >> position) & 1u) != 0;
  }
  for (unsigned i = 0; i < kReadAddressBits; i += 2) {
    Out(Adapter, base | kDataOf(address[i]));
    NdisStallExecution(kReadBitWaitUs);
    Out(Adapter, base | kDataOf(address[i]) | kRfPinClock);
    NdisStallExecution(kReadBitWaitUs);
    // Bits 0 to 3 go out in two full periods. The fifth has no partner, so the loop leaves with
    // the clock still high and the turnaround starts from there.
    if (i + 1 == kReadAddressBits) break;
    Out(Adapter, base | kDataOf(address[i + 1]) | kRfPinClock);
    NdisStallExecution(kReadBitWaitUs);
    Out(Adapter, base | kDataOf(address[i + 1]));
    NdisStallExecution(kReadBitWaitUs);
  }

  // Turnaround: the data pin becomes an input.
  const USHORT last = base | kDataOf(address[kReadAddressBits - 1]) | kRfPinClock;
  HalWrite16(Adapter, RegRfPinsEnable, kReadTurnaroundPins);
  HalWrite16(Adapter, RegRfPinsSelect, mask | kReadTurnaroundPins);
  // The clock and the last address bit are held while the turnaround bit is added; the next write
  // then drops the clock and the data line together.
  Out(Adapter, last | kRfPinTurnaround);
  NdisStallExecution(kReadBitWaitUs);
  Out(Adapter, base | kRfPinTurnaround);
  NdisStallExecution(kReadBitWaitUs);

  ULONG value = 0;
  for (UINT bit = 0; bit < DataBits; ++bit) {
    // Three writes with 2 us after each keep the clock high for at least 6 us before the input is
    // sampled.
    for (unsigned w = 0; w < kClockHighWrites; ++w) {
      Out(Adapter, base | kRfPinTurnaround | kRfPinClock);
      NdisStallExecution(kReadBitWaitUs);
    }
    const bool high = (ReadPins(Adapter, RegRfPinsInput) & kRfPinInputData) != 0;
    // Each new bit enters at the bottom, so 1, 0, 1 gives 5, and a 12-bit read ends up in bits 0
    // to 11.
    value = (value << 1) | (high ? 1u : 0u);
    Out(Adapter, base | kRfPinTurnaround);
  }

  Out(Adapter, base | kRfPinLatch | kRfPinTurnaround);
  NdisStallExecution(kReadBitWaitUs);
  HalWrite16(Adapter, RegRfPinsEnable, enable | kRfPinTurnaround);
  HalWrite16(Adapter, RegRfPinsSelect, select | mask);
  // The saved output value comes back with the kReadEndOutput bits set on top, so the register may
  // differ from its state on entry.
  Out(Adapter, output | kReadEndOutput);
  return value;
}

void HalWriteRfSerialBlock(AdapterContext* Adapter, const ULONG* Words, UINT WordCount,
                           UINT BitsPerWord, UINT TotalBits, BOOLEAN LsbFirst) {
  if (BitsPerWord == 0 || BitsPerWord > kMaxWordBits) return;
  const ULONG available = static_cast<ULONG>(WordCount) * BitsPerWord;
  // The clamp keeps bitAt from indexing past Words. With a WordCount of 0 no bits are clocked and
  // only the latch moves.
  if (TotalBits > available) TotalBits = available;
  const auto base = static_cast<USHORT>(ReadPins(Adapter, RegRfPinsOutput) & ~kRfPinsAll);
  Out(Adapter, base | kRfPinLatch);
  HalBusDelay(Adapter, kBlockFrameDelay);
  Out(Adapter, base);
  HalBusDelay(Adapter, kBlockFrameDelay);

  const auto bitAt = [&](UINT index) {
    // An odd TotalBits leaves the last period half used: with 5 bits, index 5 is asked for and
    // goes out as 0.
    if (index >= TotalBits) return false;
    const ULONG word = Words[index / BitsPerWord];
    const UINT offset = index % BitsPerWord;
    // Index 33 with 32-bit words means word 1, offset 1, so bit 30 when the most significant bit
    // goes first and bit 1 with LsbFirst.
    const UINT position = LsbFirst ? offset : BitsPerWord - 1 - offset;
    return ((word >> position) & 1u) != 0;
  };
  for (UINT bit = 0; bit < TotalBits; bit += 2) {
    DualEdgePeriod(Adapter, base, bitAt(bit), bitAt(bit + 1), 1, kBlockBitDelay);
  }
  Out(Adapter, base | kRfPinLatch);
  HalBusDelay(Adapter, kBlockFrameDelay);
}

// Shifter word: bit 31 start, bits 28-29 the 3-wire mode, bits 24-27 the
// register, bits 0-23 the value.
ULONG HalHardwareThreeWireWord(AdapterContext* Adapter, ULONG Register, ULONG Value) {
  constexpr ULONG kStart = 0x80000000;
  constexpr ULONG kModeBits = 0x30000000;
  constexpr ULONG kMode01 = 0x10000000;
  constexpr ULONG kMode11 = 0x30000000;
  constexpr unsigned kRegisterShift = 24;
  constexpr ULONG kRegisterMask = 0xF;
  constexpr ULONG kValueMask = 0xFFFFFF;
  if (Adapter->RfChipType == RfGct) return HalGctThreeWireWord(Register, Value);
  ULONG mode = 0;
  switch (Adapter->ThreeWireModeBits & kPowerSaveThreeWireMask) {
    // Only setting 0 lets the value choose its own mode through bits 28-29; the other settings
    // ignore those bits.
    case 0: mode = Value & kModeBits; break;
    case 1: mode = 0; break;
    case 2: mode = kMode01; break;
    case 3: mode = kMode11; break;
  }
  // With setting 0, register 4 and value 0xB4019341, the mode is 0x30000000 and the low 24 bits
  // are 0x019341, which gives 0xB4019341 again. A register number above 15 loses its upper bits.
  return kStart | mode | ((Register & kRegisterMask) << kRegisterShift) | (Value & kValueMask);
}

// GCT: start pattern 0x9 in bits 28-31, and the value's and the register's
// nibbles bit-reversed: value bits 12-15 in bits 24-27, register bit 0 in
// bit 16, register bits 1-4 in bits 12-15, value bits 0-3 in bits 8-11,
// 4-7 in bits 4-7 and 8-11 in bits 0-3.
ULONG HalGctThreeWireWord(ULONG Register, ULONG Value) {
  // Indexed by a nibble, this gives the same four bits in reverse order: 1 becomes 8, and 3
  // becomes 12.
  static constexpr std::array<UCHAR, 16> kReversed = {0, 8, 4, 12, 2, 10, 6, 14,
                                                      1, 9, 5, 13, 3, 11, 7, 15};
  constexpr ULONG kStartPattern = 0x90000000;
  const auto nibble = [](ULONG word, unsigned shift) -> ULONG {
    return kReversed[(word >> shift) & 0xF];
  };
  // Register 7 with value 0x1000: the top value nibble 1 becomes 8 in bits 24-27, register bit 0
  // sets bit 16, and the remaining register bits, 3, become 12 in bits 12-15, giving 0x9801C000.
  // Value bits above 15 and register bits above 4 are dropped.
  return kStartPattern | (nibble(Value, 12) << 24) | ((Register & 1u) << 16) |
         (nibble(Register, 1) << 12) | (nibble(Value, 0) << 8) | (nibble(Value, 4) << 4) |
         nibble(Value, 8);
}
