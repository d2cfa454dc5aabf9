// The baseband register file behind the access port.
#include "machine/baseband/baseband.h"

namespace machine {

namespace bb = baseband;

void Baseband::Reset() {
  for (Block& block : blocks_) block.fill(bb::kResetValue);
  for (auto& table : agc_) table.fill(std::nullopt);
  selectedBlock_ = BasebandBlock::kOfdm;
  selectedReg_ = 0;
  dataLatch_ = 0;
  dropWrites_ = 0;
}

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
  if (word & bb::kAccessWriteStrobe) StoreRegister(dataLatch_);
}

void Baseband::StoreRegister(uint8_t value) {
  if (dropWrites_ > 0) {
    --dropWrites_;
    Emit(BasebandAccess::Kind::kDroppedWrite, value);
    return;
  }
  At(selectedBlock_, selectedReg_) = value;
  Emit(BasebandAccess::Kind::kWrite, value);

  if (selectedBlock_ != BasebandBlock::kOfdm || !(value & bb::kAgcStore)) return;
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
  uint8_t value = reg;
  if (selectedBlock_ == BasebandBlock::kOfdm && selectedReg_ == bb::kOfdmCckSignal) {
    reg = bb::kResetValue;
  }
  Emit(BasebandAccess::Kind::kRead, value);
  return value;
}

uint32_t Baseband::ReadAccessWord() {
  uint32_t word = selectedReg_;
  word |= uint32_t{dataLatch_} << bb::kAccessDataShift;
  word |= uint32_t{ReadSelected()} << bb::kAccessReadBackShift;
  if (selectedBlock_ == BasebandBlock::kCck) word |= bb::kAccessBlockSelect;
  return word;
}

uint8_t Baseband::ReadData() { return ReadSelected(); }

void Baseband::Emit(BasebandAccess::Kind kind, uint8_t value) {
  if (trace_) trace_(BasebandAccess{kind, selectedBlock_, selectedReg_, value});
}

}  // namespace machine
