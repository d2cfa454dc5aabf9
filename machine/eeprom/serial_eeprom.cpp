// The 93Cx6 serial EEPROM: the command state machine clocked by SK.
#include "machine/eeprom/serial_eeprom.h"

namespace machine {

namespace {

// Follows the input lines of a serial EEPROM and works out its output line. SetPins turns levels
// into events: CS falling leads to Deselect, SK rising under a high CS to RisingEdge, which shifts
// bits in until CommandDecoded picks the next state. The address field is first the shift register
// for incoming bits, then the word being read. Contents change only through LoadImage; Reset keeps
// them and the trace callback.
constexpr uint16_t kErasedWord = 0xFFFF;
constexpr unsigned kOpcodeBits = 2;
constexpr unsigned kDataBits = 16;

// Opcodes after the start bit.
constexpr unsigned kOpcodeExtended = 0b00;  // EWDS, WRAL, ERAL, EWEN by address
constexpr unsigned kOpcodeWrite = 0b01;
constexpr unsigned kOpcodeRead = 0b10;
constexpr unsigned kOpcodeErase = 0b11;

// The top two address bits of an opcode-00 command.
constexpr unsigned kExtendedDisable = 0b00;
constexpr unsigned kExtendedWriteAll = 0b01;
constexpr unsigned kExtendedEraseAll = 0b10;

}  // namespace

SerialEeprom::SerialEeprom(EepromPart part)
    : part_(part), contents_(GeometryOf(part).words, kErasedWord) {}

std::string SerialEeprom::LoadImage(std::span<const uint16_t> words) {
  // The read-out indexes contents_ modulo WordCount() without a bounds check, so the two sizes
  // must stay equal.
  if (words.size() != WordCount()) {
    return "an image of " + std::to_string(words.size()) + " words does not fit a " +
           std::string(GeometryOf(part_).name) + ", which holds " +
           std::to_string(WordCount()) + " words";
  }
  contents_.assign(words.begin(), words.end());
  return {};
}

void SerialEeprom::Reset() {
  cs_ = false;
  sk_ = false;
  dataOut_ = true;
  state_ = State::kWaitStart;
  opcode_ = 0;
  address_ = 0;
  bitsTaken_ = 0;
  command_ = EepromCommand::kRead;
  outBit_ = -1;
}

void SerialEeprom::SetPins(bool cs, bool sk, bool di) {
  // Must be computed before sk_ is overwritten. It uses the new CS level, so raising CS and SK in
  // one call counts as an edge; repeating the same levels does not.
  bool rising = cs && sk && !sk_;
  if (cs_ && !cs) Deselect();
  cs_ = cs;
  sk_ = sk;
  if (rising) RisingEdge(di);
}

void SerialEeprom::Deselect() {
  // Waiting for a start bit counts as complete because no command has begun, and a read may be
  // stopped at any bit.
  bool complete = state_ == State::kWaitStart || state_ == State::kReadOut ||
                  state_ == State::kDone;
  // Before the address is fully in, command_ still holds the previous command, so it says nothing
  // about the one cut short.
  if (!complete) Emit(EepromTraceEvent::Kind::kAborted, command_, 0, 0);
  state_ = State::kWaitStart;
  dataOut_ = true;
  outBit_ = -1;
}

void SerialEeprom::RisingEdge(bool di) {
  switch (state_) {
    case State::kWaitStart:
      // Zeros before the start bit are ignored.
      if (di) {
        state_ = State::kOpcode;
        opcode_ = 0;
        bitsTaken_ = 0;
      }
      return;
    case State::kOpcode:
      opcode_ = (opcode_ << 1) | (di ? 1u : 0u);
      if (++bitsTaken_ == kOpcodeBits) {
        state_ = State::kAddress;
        address_ = 0;
        bitsTaken_ = 0;
      }
      return;
    case State::kAddress:
      address_ = (address_ << 1) | (di ? 1u : 0u);
      if (++bitsTaken_ == AddressBits()) CommandDecoded();
      return;
    case State::kReadOut: {
      // After the dummy bit (-1) the first edge puts out bit 15. After bit 0 the next word
      // follows, wrapping from the last word to word 0.
      if (outBit_ > 0) {
        --outBit_;
      } else if (outBit_ == 0) {
        address_ = (address_ + 1) % WordCount();
        outBit_ = kDataBits - 1;
      } else {
        outBit_ = kDataBits - 1;
      }
      dataOut_ = (contents_[address_] >> outBit_) & 1;
      return;
    }
    case State::kWriteData:
      // Data bits are counted but not kept.
      if (++bitsTaken_ == kDataBits) state_ = State::kDone;
      return;
    case State::kDone:
      return;
  }
}

// The last address bit has been taken.
void SerialEeprom::CommandDecoded() {
  // With 6 address bits the shift is 4, so 0b110000 gives 0b11, the erase/write enable command.
  unsigned extended = address_ >> (AddressBits() - 2);
  // Drops the unused top bit of the 93C56: address 0x85 becomes word 5 of its 128.
  unsigned wordAddress = address_ % WordCount();
  switch (opcode_) {
    case kOpcodeRead:
      command_ = EepromCommand::kRead;
      address_ = wordAddress;
      state_ = State::kReadOut;
      outBit_ = -1;
      dataOut_ = false;  // the dummy bit
      Emit(EepromTraceEvent::Kind::kRead, command_, address_, contents_[address_]);
      return;
    case kOpcodeWrite:
      command_ = EepromCommand::kWrite;
      break;
    case kOpcodeErase:
      command_ = EepromCommand::kErase;
      break;
    case kOpcodeExtended:
      command_ = extended == kExtendedDisable    ? EepromCommand::kEraseWriteDisable
                 : extended == kExtendedWriteAll ? EepromCommand::kWriteAll
                 : extended == kExtendedEraseAll ? EepromCommand::kEraseAll
                                                 : EepromCommand::kEraseWriteEnable;
      break;
  }
  bool takesData = command_ == EepromCommand::kWrite || command_ == EepromCommand::kWriteAll;
  // The command is traced below, before its data arrives; if CS falls before all 16 bits are in,
  // an abort event follows it.
  state_ = takesData ? State::kWriteData : State::kDone;
  bitsTaken_ = 0;
  // Extended commands report the address as clocked in, because its top bits select the command.
  Emit(EepromTraceEvent::Kind::kIgnoredCommand, command_,
       static_cast<uint16_t>(opcode_ == kOpcodeExtended ? address_ : wordAddress), 0);
}

void SerialEeprom::Emit(EepromTraceEvent::Kind kind, EepromCommand command, uint16_t address,
                        uint16_t word) {
  if (trace_) trace_(EepromTraceEvent{kind, command, address, word});
}

}  // namespace machine
