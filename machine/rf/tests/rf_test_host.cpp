// The tests' host side of the RF serial port, following the driver's access
// rules write for write.
#include "machine/rf/tests/rf_test_host.h"

namespace machine::testing {

namespace {

// Plays the host end of the RF serial port by turning register writes and reads into single steps
// of the three pin registers. WriteRfRegister either hands the model a finished shifter word or
// builds the chip type's serial word for SingleEdgeWrite or DualEdgeWrite; ReadRfRegister goes
// through SerialRead. The serial forms share output_, enable_ and select_, which hold the last
// values written, so what one transfer leaves on the pins is where the next one starts.
constexpr uint16_t kData = 0x1;
constexpr uint16_t kClock = 0x2;
constexpr uint16_t kLatch = 0x4;
constexpr uint16_t kTurnaround = 0x8;
constexpr uint16_t kInputData = 0x2;

// The GCT shifter word's nibble reversal.
constexpr uint32_t kReverse[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

uint16_t Bit(uint32_t word, uint32_t mask) { return (word & mask) ? kData : 0; }

}  // namespace

RfTestHost::RfTestHost(RfModel& model, RfChipType type) : model_(model), type_(type) {}

// The model gets all three registers on a write to one, and repeated equal writes reach it as
// separate calls.
void RfTestHost::WriteOutput(uint16_t value) {
  output_ = value;
  model_.PinsWritten(output_, enable_, select_);
}

void RfTestHost::WriteEnable(uint16_t value) {
  enable_ = value;
  model_.PinsWritten(output_, enable_, select_);
}

void RfTestHost::WriteSelect(uint16_t value) {
  select_ = value;
  model_.PinsWritten(output_, enable_, select_);
}

uint16_t RfTestHost::SelectMask() const {
  return type_ == board_data::RfMaxim2825 ? 0 : 0x400;
}

void RfTestHost::RestorePinEnable() {
  if (type_ == board_data::RfMaxim2825) WriteEnable(0x1FFF);
  if (type_ == board_data::RfZpx6B01 || type_ == board_data::RfZpx6B01v2) WriteEnable(0x1BFF);
}

void RfTestHost::SingleEdgeWrite(uint32_t word, unsigned bits, bool lsbFirst) {
  // A data or clock bit still set in output_ would stay high through the whole word; the closing
  // write of 0x84 leaves both low for the next one.
  const uint16_t base = static_cast<uint16_t>((output_ & ~kLatch) | 0x88);
  RestorePinEnable();
  WriteSelect(0x87 | SelectMask());
  // Sent from the top, bits must be 1 to 32: a 22-bit word starts at mask 0x200000 and reaches bit
  // 0 on the last pass.
  uint32_t mask = lsbFirst ? 1u : 1u << (bits - 1);
  for (unsigned i = 0; i < bits; ++i) {
    const uint16_t state = base | Bit(word, mask);
    WriteOutput(state);
    WriteOutput(state);
    WriteOutput(state | kClock);
    WriteOutput(state | kClock);
    WriteOutput(state | kClock);
    WriteOutput(state);
    mask = lsbFirst ? mask << 1 : mask >> 1;
  }
  WriteOutput(base | kLatch);
  WriteOutput(0x84);
  WriteSelect(0x88 | SelectMask());
}

// Sends the low 16 bits from the top, two per clock period: the first is held over the rising
// edge, the second over the falling edge. Eight passes take the mask from bit 15 to bit 1, and the
// next shift makes it zero.
void RfTestHost::DualEdgeWrite(uint32_t word) {
  const uint16_t base = output_ & ~(kLatch | kTurnaround);
  const uint16_t savedSelect = select_;
  WriteEnable(enable_ | 7);
  WriteSelect(savedSelect | SelectMask() | 7);
  WriteOutput(base | kLatch);
  WriteOutput(base);
  for (uint32_t mask = 1u << 15; mask != 0; mask >>= 2) {
    const uint16_t first = base | Bit(word, mask);
    const uint16_t second = base | Bit(word, mask >> 1);
    WriteOutput(first);
    WriteOutput(first | kClock);
    WriteOutput(first | kClock);
    WriteOutput(second | kClock);
    WriteOutput(second | kClock);
    WriteOutput(second);
  }
  WriteOutput(base | kLatch);
  WriteOutput(base | kLatch);
  WriteSelect(savedSelect | SelectMask());
  // RfZpx6B02 has no restore value, so its low three enable bits stay set after the write.
  RestorePinEnable();
}

uint32_t RfTestHost::SerialRead(uint32_t addressWord, unsigned dataBits, bool releaseData) {
  const uint16_t savedOutput = output_;
  const uint16_t savedEnable = enable_;
  const uint16_t savedSelect = select_;
  WriteEnable(savedEnable | 0xF);
  WriteSelect(savedSelect | SelectMask() | 0xF);
  const uint16_t base = savedOutput & ~0xF;
  WriteOutput(base | kLatch);
  WriteOutput(base);

  // Five address bits from bit 31 down, two per clock period; the turnaround
  // comes after the clock has risen on the fifth.
  uint32_t mask = 1u << 31;
  for (unsigned period = 0; period < 3; ++period) {
    const uint16_t first = base | Bit(addressWord, mask);
    WriteOutput(first);
    WriteOutput(first | kClock);
    mask >>= 1;
    // The clock stays high here, so the turnaround begins before the falling edge. For register 7
    // the five bits sent are 0, 0, 1, 1, 1.
    if (period == 2) break;
    const uint16_t second = base | Bit(addressWord, mask);
    WriteOutput(second | kClock);
    WriteOutput(second);
    mask >>= 1;
  }
  const uint16_t turnaroundPins = releaseData ? 0x0E : 0x0F;
  WriteEnable(turnaroundPins);
  WriteSelect(SelectMask() | turnaroundPins);
  WriteOutput(output_ | kTurnaround);
  WriteOutput(output_ & ~kClock);

  uint32_t value = 0;
  for (unsigned i = 0; i < dataBits; ++i) {
    WriteOutput(output_ | kClock);
    WriteOutput(output_ | kClock);
    WriteOutput(output_ | kClock);
    // Sampled while the clock is high, first bit highest; beyond 32 data bits the early ones would
    // be shifted out.
    value = (value << 1) | ((ReadInput() & kInputData) ? 1 : 0);
    WriteOutput(output_ & ~kClock);
  }

  WriteOutput(base | kLatch | kTurnaround);
  WriteEnable(savedEnable | 8);
  WriteSelect(savedSelect | SelectMask());
  WriteOutput(savedOutput | 0x3A0);
  return value;
}

void RfTestHost::ScriptBlock(std::span<const uint32_t> words) {
  const uint16_t savedSelect = select_;
  WriteEnable(enable_ | 7);
  WriteSelect(savedSelect | SelectMask() | 7);

  const uint16_t base = output_ & ~(kLatch | kTurnaround);
  WriteOutput(base | kLatch);
  WriteOutput(base);
  const unsigned bitsPerWord = 32;
  const unsigned totalBits = static_cast<unsigned>(words.size()) * bitsPerWord;
  uint32_t mask = 0;
  for (unsigned counter = 0; counter < totalBits; counter += 2) {
    const uint32_t word = words[counter / bitsPerWord];
    // The mask reaches zero after 16 passes, so it is reloaded for the next word. The latch stays
    // low between words; an empty block is a latch pulse with no clocks.
    if (counter % bitsPerWord == 0) mask = 1u << (bitsPerWord - 1);
    const uint16_t first = base | Bit(word, mask);
    const uint16_t second = base | Bit(word, mask >> 1);
    WriteOutput(first);
    WriteOutput(first | kClock);
    WriteOutput(second | kClock);
    WriteOutput(second);
    mask >>= 2;
  }
  WriteOutput(base | kLatch);

  WriteSelect(savedSelect | SelectMask());
}

uint32_t RfTestHost::ShifterWord(RfChipType type, unsigned threeWireMode, unsigned reg,
                                 uint32_t value) {
  if (type == board_data::RfGct) {
    // Register 7 with 0x1000 gives 0x9801C000: the value's top nibble 1 reverses to 8, register
    // bit 0 lands at bit 16 and the remaining 3 reverses to 0xC.
    return 0x90000000u | kReverse[(value >> 12) & 0xF] << 24 | (reg & 1u) << 16 |
           kReverse[(reg >> 1) & 0xF] << 12 | kReverse[value & 0xF] << 8 |
           kReverse[(value >> 4) & 0xF] << 4 | kReverse[(value >> 8) & 0xF];
  }
  // A mode outside 0 to 3 leaves these bits zero, as mode 1 does. In mode 0 they are bits 28 and
  // 29 of the caller's value.
  uint32_t modeBits = 0;
  switch (threeWireMode) {
    case 0: modeBits = value & 0x30000000u; break;
    case 1: modeBits = 0; break;
    case 2: modeBits = 0x10000000u; break;
    case 3: modeBits = 0x30000000u; break;
  }
  return 0x80000000u | modeBits | (reg & 0xFu) << 24 | (value & 0xFFFFFFu);
}

void RfTestHost::WriteRfRegister(uint32_t revision, unsigned reg, uint32_t value,
                                 unsigned threeWireMode) {
  if (revision == kRevisionShifter) {
    model_.HardwareWord(ShifterWord(type_, threeWireMode, reg, value));
    return;
  }
  using namespace board_data;
  switch (type_) {
    case RfRfmd: SingleEdgeWrite(value << 4 | (reg & 0xF), 22, false); break;
    // The shift drops the value's top byte: register 7 with 0xB70000FF becomes 0x0000FF87, sent
    // from the low end.
    case RfPhilips: SingleEdgeWrite(value << 8 | reg | 0x80, 32, true); break;
    case RfGct: SingleEdgeWrite((value & 0xFFFF) << 5 | (reg & 0x1F), 21, true); break;
    // A value that already carries the register number above bit 17 is unchanged by the OR: 5 <<
    // 18 is 0x140000, which is part of 0x141728.
    case RfRfmd2: SingleEdgeWrite(reg << 18 | value, 24, false); break;
    case RfMaxim2825: SingleEdgeWrite(value << 4 | reg, 18, false); break;
    case RfZpx6B01:
    case RfZpx6B02:
    case RfZpx6B01v2: DualEdgeWrite(value << 4 | (reg & 0xF)); break;
    default: break;  // no word format: the driver writes nothing
  }
}

uint32_t RfTestHost::ReadRfRegister(unsigned reg) {
  const uint32_t address =
      type_ == board_data::RfZpx6B01 ? (reg & 0xFu) << 27 : static_cast<uint32_t>(reg) << 27;
  return SerialRead(address, 12);
}

// The callback holds this object's address, so the log must stay in place for as long as the model
// can trace into it; a copy receives no events.
RfTraceLog::RfTraceLog(RfModel& model) {
  model.SetTrace([this](const RfTraceEvent& event) { events.push_back(event); });
}

std::vector<RfTraceEvent> RfTraceLog::Of(RfTraceEvent::Kind kind) const {
  std::vector<RfTraceEvent> matching;
  for (const RfTraceEvent& event : events) {
    if (event.kind == kind) matching.push_back(event);
  }
  return matching;
}

}  // namespace machine::testing
