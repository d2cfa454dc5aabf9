// The baseband register file behind the access port.
#include "machine/baseband/baseband.h"

#include <algorithm>

namespace machine {

namespace bb = baseband;

// Port traffic works on one remembered selection: writing an access word picks the block and
// register, and later reads or strobed stores act on that pick. Strobed bytes pass through
// StoreRegister, which may discard them or copy a gain table entry, while Register and SetRegister
// bypass selection, trace and side effects. The noise counters hold no running count; they are
// worked out from elapsed time when asked for. Reset leaves the noise level, both counter start
// times and the trace callback as they were.
void Baseband::Reset() {
  for (Block& block : blocks_) block.fill(bb::kResetValue);
  for (auto& table : agc_) table.fill(std::nullopt);
  selectedBlock_ = BasebandBlock::kOfdm;
  selectedReg_ = 0;
  dataLatch_ = 0;
  dropWrites_ = 0;
}

// Masks the number to 7 bits, so 0x80 would reach register 0, where Register and SetRegister throw
// instead.
uint8_t& Baseband::At(BasebandBlock block, uint8_t number) {
  return blocks_[static_cast<unsigned>(block)][number & bb::kAccessRegisterMask];
}

uint8_t Baseband::Register(BasebandBlock block, uint8_t number) const {
  return blocks_[static_cast<unsigned>(block)].at(number);
}

void Baseband::SetRegister(BasebandBlock block, uint8_t number, uint8_t value) {
  blocks_[static_cast<unsigned>(block)].at(number) = value;
}

std::optional<uint8_t> Baseband::AgcEntry(AgcTable table, unsigned index) const {
  return agc_[static_cast<unsigned>(table)].at(index);
}

void Baseband::WriteAccessWord(uint32_t word) {
  selectedBlock_ = (word & bb::kAccessBlockSelect) ? BasebandBlock::kCck : BasebandBlock::kOfdm;
  selectedReg_ = static_cast<uint8_t>(word & bb::kAccessRegisterMask);
  dataLatch_ = static_cast<uint8_t>(word >> bb::kAccessDataShift);
  // Must come last: StoreRegister takes its target from the selection just set.
  if (word & bb::kAccessWriteStrobe) StoreRegister(dataLatch_);
}

void Baseband::StoreRegister(uint8_t value) {
  // A dropped write touches neither register nor gain table, yet the selection and latch have
  // already changed.
  if (dropWrites_ > 0) {
    --dropWrites_;
    Emit(BasebandAccess::Kind::kDroppedWrite, value);
    return;
  }
  At(selectedBlock_, selectedReg_) = value;
  Emit(BasebandAccess::Kind::kWrite, value);

  if (selectedBlock_ != BasebandBlock::kOfdm || !(value & bb::kAgcStore)) return;
  // Strips the store bit: 0x85 gives entry 5. The data register must already hold the entry's
  // value.
  unsigned index = value & ~bb::kAgcStore & 0xFFu;
  switch (selectedReg_) {
    case bb::kOfdmAgcIndex:
      agc_[static_cast<unsigned>(AgcTable::kFirst)][index] = Register(BasebandBlock::kOfdm, bb::kOfdmAgcData);
      break;
    case bb::kOfdmAgcIndex2:
      agc_[static_cast<unsigned>(AgcTable::kSecond)][index] = Register(BasebandBlock::kOfdm, bb::kOfdmAgcData2);
      break;
    default:
      break;
  }
}

uint8_t Baseband::ReadSelected() {
  uint8_t& reg = At(selectedBlock_, selectedReg_);
  // Copied before the clear below, since reg refers to the stored byte itself.
  uint8_t value = reg;
  if (selectedBlock_ == BasebandBlock::kOfdm && selectedReg_ == bb::kOfdmCckSignal) {
    reg = bb::kResetValue;
  }
  Emit(BasebandAccess::Kind::kRead, value);
  return value;
}

uint32_t Baseband::ReadAccessWord() {
  uint32_t word = selectedReg_;
  // The latch comes from the last word written, strobed or not. After 0x01008DC1 the result is
  // 0x018D8D41.
  word |= uint32_t{dataLatch_} << bb::kAccessDataShift;
  word |= uint32_t{ReadSelected()} << bb::kAccessReadBackShift;
  if (selectedBlock_ == BasebandBlock::kCck) word |= bb::kAccessBlockSelect;
  return word;
}

uint8_t Baseband::ReadData() { return ReadSelected(); }

void Baseband::Emit(BasebandAccess::Kind kind, uint8_t value) {
  if (trace_) trace_(BasebandAccess{kind, selectedBlock_, selectedReg_, value});
}

void Baseband::SetNoiseDbm(int dbm) { noiseDbm_ = dbm; }

uint32_t Baseband::TakeFalseAlarms(uint64_t nowUs) {
  constexpr int kQuietDbm = -100;
  constexpr uint64_t kOfdmPerDbSecond = 200;
  constexpr uint64_t kCckPerDbSecond = 100;
  constexpr unsigned kLowestGainStep = 2;
  constexpr uint64_t kCountMax = 0xFFFF;
  // A clock that stands still or steps back counts as no time.
  const uint64_t elapsed = nowUs > falseAlarmsSinceUs_ ? nowUs - falseAlarmsSinceUs_ : 0;
  falseAlarmsSinceUs_ = nowUs;
  const uint64_t excess = noiseDbm_ > kQuietDbm ? uint64_t(noiseDbm_ - kQuietDbm) : 0;
  const unsigned gainStep = Register(BasebandBlock::kOfdm, 0x0D) >> 4;
  // 0x73 gives step 7 and shift 5, so 2000 becomes 62.
  const unsigned ofdmShift = gainStep > kLowestGainStep ? gainStep - kLowestGainStep : 0;
  const unsigned cckShift = (Register(BasebandBlock::kCck, 0x41) >> 4) & 0x3;
  // Capped before packing, so the OFDM count fits the upper 16 bits.
  const uint64_t ofdm = std::min(kCountMax, (excess * kOfdmPerDbSecond * elapsed / 1000000) >> ofdmShift);
  const uint64_t cck = std::min(kCountMax, (excess * kCckPerDbSecond * elapsed / 1000000) >> cckShift);
  return uint32_t(ofdm << 16 | cck);
}

uint16_t Baseband::CcaCount(uint64_t nowUs) const {
  constexpr int kBusyDbm = -85;
  constexpr uint64_t kSlotUs = 100;
  constexpr uint64_t kCountMax = 0x7FFF;
  // The present noise level decides for the whole span since the restart; exactly -85 gives 0.
  if (noiseDbm_ <= kBusyDbm || nowUs <= ccaStartUs_) return 0;
  return uint16_t(std::min(kCountMax, (nowUs - ccaStartUs_) / kSlotUs));
}

}  // namespace machine
