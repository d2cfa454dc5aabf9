// Trace points of the RF chip models: every register word a model takes,
// every read it answers and every transaction it refuses, with the reason.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace machine {

// Why a transaction on the RF chip's serial port decoded to no register.
enum class RfFault : uint8_t {
  kBitCount,              // a frame of a length that is no word of the chip's form
  kNoWordFormat,          // the chip takes no bit-banged words at all
  kUnknownRegister,       // the word's address or fixed bits name no register
  kMalformedShifterWord,  // a hardware shifter word without its start pattern
  kNoReadPort,            // a read turnaround on a chip that cannot be read
  kReadAddressBits,       // a read whose address phase has the wrong length
  kDataLineContention,    // the host kept driving data while the chip put out a read
  kCalibrationFrame,      // a block that is no calibration frame (tag, band, kind, check)
  kCalibrationOrder,      // a calibration frame out of its order
};

std::string_view RfFaultName(RfFault fault);

struct RfTraceEvent {
  enum class Kind : uint8_t {
    kRegisterWritten,  // reg, value; bitCount and bits: the word as received
    kBlockWritten,     // bitCount: the frame length; value: number of words
    kRegisterRead,     // reg, value put out on the data line
    kRejected,         // fault; bitCount and bits as received
  };
  Kind kind;
  RfFault fault;     // kRejected
  unsigned reg;      // kRegisterWritten, kRegisterRead
  uint32_t value;    // kRegisterWritten, kRegisterRead, kBlockWritten
  unsigned bitCount; // length of the frame or word (32 for a shifter word)
  uint64_t bits;     // the first 64 bits received, first bit highest
};

using RfTrace = std::function<void(const RfTraceEvent&)>;

}  // namespace machine
