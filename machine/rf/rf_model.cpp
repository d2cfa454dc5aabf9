// The RF chip models' common part: register file, serial port and shifter
// decoding into register writes, the power-down lines, the trace.
#include "machine/rf/rf_model.h"

#include <algorithm>

#include "machine/rf/rf_channel_frequency.h"
#include "machine/rf/rf_pins.h"

namespace machine {

namespace {

// Turns serial port traffic and hardware shifter words into register writes and answers what the
// chip is doing. Pin changes go to the decoder, which reports back through the Serial methods,
// while shifter words enter at HardwareWord; single-register writes from both meet in Store. Store
// changes the register file under the state lock, traces the write and then lets the derived chip
// react. View takes the same lock and asks the derived chip what its registers mean.
constexpr uint32_t Mask(unsigned bits) {
  // Shifting a 32-bit value by 32 is undefined, so full width has its own case.
  return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

constexpr uint32_t kShifterStart = 1u << 31;
constexpr uint32_t kShifterReserved = 1u << 30;
constexpr unsigned kShifterRegisterShift = 24;
constexpr unsigned kShifterWordBits = 32;

// Relies on RfPower being declared from shallow to deep; reordering the enumerators would change
// PowerState.
unsigned Deeper(RfPower a, RfPower b) {
  return static_cast<unsigned>(a) > static_cast<unsigned>(b) ? static_cast<unsigned>(a)
                                                             : static_cast<unsigned>(b);
}

}  // namespace

// Address width sets the register count: 5 bits give 32. written_ takes its size from registers_,
// so registers_ must stay declared first.
RfModel::RfModel(RfChipType type, const RfWordFormat& format)
    : type_(type),
      format_(format),
      valueMask_(Mask(format.layout.valueBits)),
      decoder_(format.serial, *this),
      registers_(size_t{1} << format.layout.registerBits, 0),
      written_(registers_.size(), false) {}

void RfModel::Reset() {
  decoder_.Reset();
  std::lock_guard<std::mutex> hold(stateLock_);
  std::fill(registers_.begin(), registers_.end(), 0);
  std::fill(written_.begin(), written_.end(), false);
  standbyLine_ = false;
  powerDownLine_ = false;
  // Runs with stateLock_ held, so an override must not call View, which would lock it again.
  ResetChip();
}

void RfModel::PinsWritten(uint16_t output, uint16_t enable, uint16_t select) {
  decoder_.PinsWritten(output, enable, select);
}

uint16_t RfModel::PinsInput() const {
  return decoder_.DataOut() ? rf_pins::kInputData : 0;
}

void RfModel::HardwareWord(uint32_t word) {
  std::optional<RegisterWrite> write = DecodeHardwareWord(word);
  if (!write) {
    SerialFault(RfFault::kMalformedShifterWord, kShifterWordBits, word);
    return;
  }
  Store(write->reg, write->value, kShifterWordBits, word);
}

// 0x83001234 has the start bit set and bit 30 clear, giving register 3 and value 0x1234. Store
// later cuts the value to the chip's own width.
std::optional<RfModel::RegisterWrite> RfModel::DecodeHardwareWord(uint32_t word) const {
  if (!(word & kShifterStart) || (word & kShifterReserved)) return std::nullopt;
  return RegisterWrite{(word >> kShifterRegisterShift) & Mask(kShifterRegisterBits),
                       word & Mask(kShifterValueBits)};
}

void RfModel::PowerDownLines(bool standby, bool powerDown) {
  std::lock_guard<std::mutex> hold(stateLock_);
  standbyLine_ = standby;
  powerDownLine_ = powerDown;
}

// Takes no lock because the chip overrides call it while View or Store already holds the
// non-recursive stateLock_.
uint32_t RfModel::Register(unsigned reg) const {
  return reg < registers_.size() ? registers_[reg] : 0;
}

bool RfModel::RegisterWritten(unsigned reg) const {
  return reg < written_.size() && written_[reg];
}

// Goes from channel to frequency. A chip whose TunedChannel calls this method must override it, or
// the two would recurse without end.
std::optional<double> RfModel::CentreFrequencyMhz() const {
  const std::optional<unsigned> channel = TunedChannel();
  if (!channel) return std::nullopt;
  return ChannelCentreFrequencyMhz(*channel);
}

std::optional<RfBand> RfModel::Band() const {
  constexpr double kBandEdgeMhz = 4000.0;
  const std::optional<double> mhz = CentreFrequencyMhz();
  if (!mhz) return std::nullopt;
  return *mhz < kBandEdgeMhz ? RfBand::k24GHz : RfBand::k5GHz;
}

RfPower RfModel::PowerState() const {
  // Power down outranks standby when both lines are high.
  RfPower lines = powerDownLine_ ? RfPower::kOff : standbyLine_ ? RfPower::kSleep : RfPower::kOn;
  std::optional<RfPower> chip = RegisterPowerState();
  if (!chip) return lines;
  return static_cast<RfPower>(Deeper(lines, *chip));
}

void RfModel::SerialWord(uint32_t word) {
  const RfWordLayout& layout = format_.layout;
  // Every marker bit must be set; otherwise the word is traced as a fault and no register changes.
  if ((word & layout.markerBits) != layout.markerBits) {
    SerialFault(RfFault::kUnknownRegister, format_.serial.wordBits, word);
    return;
  }
  Store((word >> layout.registerShift) & Mask(layout.registerBits),
        (word >> layout.valueShift) & Mask(layout.valueBits), format_.serial.wordBits, word);
}

void RfModel::SerialBlock(std::span<const uint32_t> words, unsigned bitCount) {
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    BlockStored(words);
  }
  // Emitted after the lock is released, unlike the trace in Store. front() is undefined on an
  // empty span, hence the check.
  Emit({RfTraceEvent::Kind::kBlockWritten, RfFault{}, 0, static_cast<uint32_t>(words.size()),
        bitCount, words.empty() ? 0 : words.front()});
}

std::optional<uint32_t> RfModel::SerialRead(unsigned address) {
  if (address >= registers_.size()) {
    SerialFault(RfFault::kUnknownRegister, format_.serial.readAddressBits, address);
    return std::nullopt;
  }
  const uint32_t value = ReadValue(address) & Mask(format_.serial.readDataBits);
  Emit({RfTraceEvent::Kind::kRegisterRead, RfFault{}, address, value,
        format_.serial.readAddressBits, address});
  return value;
}

void RfModel::SerialFault(RfFault fault, unsigned bitCount, uint64_t bits) {
  Emit({RfTraceEvent::Kind::kRejected, fault, 0, 0, bitCount, bits});
}

void RfModel::Store(unsigned reg, uint32_t value, unsigned bitCount, uint64_t bits) {
  if (reg >= registers_.size()) {
    SerialFault(RfFault::kUnknownRegister, bitCount, bits);
    return;
  }
  // The value and its side effects as one change: a View sees neither or both.
  std::lock_guard<std::mutex> hold(stateLock_);
  registers_[reg] = value & valueMask_;
  written_[reg] = true;
  // The trace runs under stateLock_, so a callback that calls View would deadlock.
  Emit({RfTraceEvent::Kind::kRegisterWritten, RfFault{}, reg, registers_[reg], bitCount, bits});
  // Comes last so the chip's hook already reads the new value through Register.
  RegisterStored(reg);
}

RfView RfModel::View() const {
  std::lock_guard<std::mutex> hold(stateLock_);
  return {TunedChannel(), CentreFrequencyMhz(), PowerState(), SelectedBand()};
}

void RfModel::Emit(const RfTraceEvent& event) const {
  if (trace_) trace_(event);
}

}  // namespace machine
