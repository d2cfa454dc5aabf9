// The RF serial port's pin-level decoder: framing by the latch line, data
// sampled on the chip's clock edges, the read turnaround and the read-out.
#include "machine/rf/rf_serial_decoder.h"

#include "machine/rf/rf_pins.h"

namespace machine {

namespace {

// A frame longer than this is no word or block of any form; it is counted,
// not kept.
constexpr size_t kMaxFrameBits = 1024;
// Caps what ReceivedBits packs, since its result is a uint64_t.
constexpr unsigned kTraceBits = 64;

// Levels of released lines.
constexpr bool kIdleData = false;
constexpr bool kIdleClock = false;
constexpr bool kIdleLatch = true;
constexpr bool kIdleTurnaround = false;

bool Level(uint16_t output, uint16_t select, uint16_t line, bool idle) {
  return (select & line) ? (output & line) != 0 : idle;
}

}  // namespace

RfSerialDecoder::RfSerialDecoder(const RfSerialForm& form, Listener& listener)
    : form_(form), listener_(listener) {
  bits_.reserve(kMaxFrameBits);
  Reset();
}

void RfSerialDecoder::Reset() {
  // These match what LinesOf gives for released lines, so a first write with nothing selected
  // shows no edge. A frame cut off by the reset is dropped without a call to the listener.
  lines_ = {kIdleData, kIdleClock, kIdleLatch, kIdleTurnaround};
  frameOpen_ = false;
  readOut_ = false;
  bits_.clear();
  bitCount_ = 0;
  readValue_ = 0;
  readBitsLeft_ = 0;
  contentionTraced_ = false;
  dataOut_ = false;
}

RfSerialDecoder::Lines RfSerialDecoder::LinesOf(uint16_t output, uint16_t select) {
  return {Level(output, select, rf_pins::kData, kIdleData),
          Level(output, select, rf_pins::kClock, kIdleClock),
          Level(output, select, rf_pins::kLatch, kIdleLatch),
          Level(output, select, rf_pins::kTurnaround, kIdleTurnaround)};
}

void RfSerialDecoder::PinsWritten(uint16_t output, uint16_t enable, uint16_t select) {
  const Lines before = lines_;
  lines_ = LinesOf(output, select);

  // Everything is sampled in the state before this write, then the line
  // changes take effect: clock edge, then turnaround, then latch.
  if (lines_.clock != before.clock) ClockEdge(lines_.clock, before.data);
  // Turnaround comes before latch so that a write raising both still counts as a read: EndFrame
  // then finds readOut_ set and discards the address bits instead of decoding them as a word.
  if (frameOpen_ && !readOut_ && lines_.turnaround && !before.turnaround) StartReadOut();
  if (!lines_.latch && before.latch) StartFrame();
  if (lines_.latch && !before.latch && frameOpen_) EndFrame();

  const bool hostDrivesData = (select & rf_pins::kData) && (enable & rf_pins::kData);
  // Tested last, so the write that starts a read is checked too, while one that ends it is not;
  // one report per frame.
  if (readOut_ && hostDrivesData && !contentionTraced_) {
    contentionTraced_ = true;
    listener_.SerialFault(RfFault::kDataLineContention, bitCount_, ReceivedBits());
  }
}

void RfSerialDecoder::ClockEdge(bool rising, bool dataBefore) {
  if (!frameOpen_) return;
  if (readOut_) {
    if (!rising) return;
    // Counting down before the shift puts the top bit out first: with 12 data bits, the first edge
    // shifts by 11 and the twelfth by 0. A refused read leaves the count at 0 and so puts out
    // zeros.
    if (readBitsLeft_ > 0) {
      --readBitsLeft_;
      dataOut_ = (readValue_ >> readBitsLeft_) & 1u;
    } else {
      dataOut_ = false;
    }
    return;
  }
  if (!rising && form_.edges != RfClockEdges::kBoth) return;
  // bitCount_ keeps counting past the cap, so an overlong frame is reported with its real length.
  if (bits_.size() < kMaxFrameBits) bits_.push_back(dataBefore ? 1 : 0);
  ++bitCount_;
}

void RfSerialDecoder::StartFrame() {
  frameOpen_ = true;
  readOut_ = false;
  bits_.clear();
  bitCount_ = 0;
  dataOut_ = false;
  contentionTraced_ = false;
}

void RfSerialDecoder::StartReadOut() {
  readOut_ = true;
  readBitsLeft_ = 0;
  dataOut_ = false;
  if (form_.readAddressBits == 0) {
    listener_.SerialFault(RfFault::kNoReadPort, bitCount_, ReceivedBits());
    return;
  }
  if (bitCount_ != form_.readAddressBits) {
    listener_.SerialFault(RfFault::kReadAddressBits, bitCount_, ReceivedBits());
    return;
  }
  std::optional<uint32_t> value = listener_.SerialRead(static_cast<unsigned>(ReceivedBits()));
  if (!value) return;
  readValue_ = *value;
  readBitsLeft_ = form_.readDataBits;
}

void RfSerialDecoder::EndFrame() {
  frameOpen_ = false;
  const bool wasRead = readOut_;
  readOut_ = false;
  dataOut_ = false;
  if (wasRead || bitCount_ == 0) return;

  if (form_.wordBits == 0) {
    listener_.SerialFault(RfFault::kNoWordFormat, bitCount_, ReceivedBits());
    return;
  }
  if (bitCount_ == form_.wordBits) {
    listener_.SerialWord(Assemble(0, form_.wordBits));
    return;
  }
  // The length cap keeps Assemble inside bits_, which holds no more than kMaxFrameBits. With
  // 32-bit block words, 320 bits make ten words, while 48 leave a remainder of 16 and are refused.
  if (form_.blockWordBits != 0 && bitCount_ <= kMaxFrameBits &&
      bitCount_ % form_.blockWordBits == 0) {
    std::vector<uint32_t> words;
    for (size_t first = 0; first < bitCount_; first += form_.blockWordBits) {
      words.push_back(Assemble(first, form_.blockWordBits));
    }
    listener_.SerialBlock(words, bitCount_);
    return;
  }
  listener_.SerialFault(RfFault::kBitCount, bitCount_, ReceivedBits());
}

// first + count must stay within bits_, and count must not exceed 32. Bits 1, 0, 1, 1 give 11 most
// significant first and 13 least significant first.
uint32_t RfSerialDecoder::Assemble(size_t first, unsigned count) const {
  uint32_t word = 0;
  for (unsigned i = 0; i < count; ++i) {
    const uint32_t bit = bits_[first + i];
    if (form_.order == RfBitOrder::kMsbFirst) {
      word = (word << 1) | bit;
    } else {
      word |= bit << i;
    }
  }
  return word;
}

// Short frames end up right-aligned, so 0, 1, 1 gives 3 and only bitCount_ tells of the leading
// zero; bits after the 64th are left out.
uint64_t RfSerialDecoder::ReceivedBits() const {
  uint64_t value = 0;
  const size_t n = bits_.size() < kTraceBits ? bits_.size() : kTraceBits;
  for (size_t i = 0; i < n; ++i) value = (value << 1) | bits_[i];
  return value;
}

}  // namespace machine
