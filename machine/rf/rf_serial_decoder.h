// Pin-level decoder of the RF chip's 3-wire serial port when the host drives
// the lines in software, shared by every RF chip model and parameterised by
// the chip's serial form: word length, bit order and the clock edges on
// which the chip samples data.
//
// A frame is everything between the latch line falling and rising again.
// While the latch is low the chip samples the data line on each rising
// clock edge, and on the falling edges too for chips clocked on both edges.
// Data is taken as it stood before the write that moves the clock, since it
// has to be set up ahead of the edge. When the latch rises the frame ends:
// a frame of the word length is one word, a frame of a whole number of block
// words (on chips that take blocks) is a block, a frame without a bit is
// ignored, and anything else is refused with its length.
//
// A read is a frame whose turnaround line rises while the latch is still
// low. The bits shifted in up to then are the register address, taken most
// significant bit first. From the turnaround on the chip drives the data
// line: on each rising clock edge it puts out the next bit of the value,
// most significant first, and the host samples it while the clock is high.
// After the last bit it puts out 0. The latch rising ends the read.
//
// A line is under the host's control while its bit is set in the select
// register; a released line rests at its idle level (latch high, the others
// low). The enable register matters only to the data line during a read,
// where a host still driving it is a bus conflict and is traced.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "machine/rf/rf_trace.h"

namespace machine {

enum class RfBitOrder : uint8_t { kMsbFirst, kLsbFirst };
enum class RfClockEdges : uint8_t { kRising, kBoth };

struct RfSerialForm {
  unsigned wordBits;         // 0: the chip takes no bit-banged words
  RfBitOrder order;
  RfClockEdges edges;
  unsigned blockWordBits;    // 0: no frames of several words
  unsigned readAddressBits;  // 0: no read port
  unsigned readDataBits;
};

class RfSerialDecoder {
 public:
  // Where decoded transactions go: the chip model behind the port.
  class Listener {
   public:
    virtual void SerialWord(uint32_t word) = 0;
    virtual void SerialBlock(std::span<const uint32_t> words, unsigned bitCount) = 0;
    // The value a read of the address puts out, or nothing when the
    // address names no register (the listener traces why).
    virtual std::optional<uint32_t> SerialRead(unsigned address) = 0;
    virtual void SerialFault(RfFault fault, unsigned bitCount, uint64_t bits) = 0;

   protected:
    virtual ~Listener() = default;
  };

  RfSerialDecoder(const RfSerialForm& form, Listener& listener);

  // Idle: lines released, no frame open, the data line not driven.
  void Reset();

  // The host wrote one of the pin registers; all three current values.
  void PinsWritten(uint16_t output, uint16_t enable, uint16_t select);

  // The level the RF chip drives on its data line.
  bool DataOut() const { return dataOut_; }

 private:
  struct Lines {
    bool data;
    bool clock;
    bool latch;
    bool turnaround;
  };

  static Lines LinesOf(uint16_t output, uint16_t select);
  void ClockEdge(bool rising, bool dataBefore);
  void StartFrame();
  void EndFrame();
  void StartReadOut();
  uint64_t ReceivedBits() const;
  uint32_t Assemble(size_t first, unsigned count) const;

  RfSerialForm form_;
  Listener& listener_;

  Lines lines_{};
  bool frameOpen_ = false;
  bool readOut_ = false;
  std::vector<uint8_t> bits_;  // sampled bits in arrival order
  unsigned bitCount_ = 0;      // may exceed what bits_ keeps
  uint32_t readValue_ = 0;
  unsigned readBitsLeft_ = 0;
  bool contentionTraced_ = false;
  bool dataOut_ = false;
};

}  // namespace machine
