// Pin-level model of a 93C46/93C56/93C66 serial EEPROM in 16-bit
// organisation, as wired to the chip's EEPROM command register.
//
// The chip drives three lines into the part and reads one back:
//   CS  chip select     (register bit 3)
//   SK  serial clock    (register bit 2)
//   DI  data in         (register bit 1)
//   DO  data out        (register bit 0, read)
// The chip's register file calls SetPins with the three lines whenever it
// drives them and reads DataOut for bit 0. The part samples DI on each
// rising edge of SK while CS is high, as the 93Cx6 data sheets give it:
// leading zeros, then the start bit (1), a 2-bit opcode and the address
// (6 bits on the 93C46, 8 on the 93C56 and 93C66, most significant first).
// For READ (opcode 10) DO goes low for the dummy bit on the edge that takes
// the last address bit, and each further rising edge puts out the next of
// the 16 data bits, D15 first; clocking on past D0 reads the next word
// (sequential read). Taking CS low ends any command and returns the part to
// waiting for a start bit. DO floats while no data is put out; the board
// pulls it up, so it reads 1 then.
//
// The part is read-only here: the write, erase and enable/disable commands
// are decoded and traced, and change nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "machine/eeprom/eeprom_part.h"

namespace machine {

// The 93Cx6 instruction set. The opcode 00 commands are told apart by the
// top two address bits.
enum class EepromCommand : uint8_t {
  kRead,
  kWrite,
  kErase,
  kEraseWriteEnable,
  kEraseWriteDisable,
  kWriteAll,
  kEraseAll,
};

struct EepromTraceEvent {
  enum class Kind : uint8_t {
    kRead,            // a READ was decoded: address, word put out first
    kIgnoredCommand,  // any other complete command: command, address
    kAborted,         // CS went low before the command was complete
  };
  Kind kind;
  EepromCommand command;  // kRead and kIgnoredCommand
  uint16_t address;       // kRead and kIgnoredCommand
  uint16_t word;          // kRead
};

using EepromTrace = std::function<void(const EepromTraceEvent&)>;

class SerialEeprom {
 public:
  // A part of the given type, blank (every word 0xFFFF) and deselected.
  explicit SerialEeprom(EepromPart part);

  EepromPart Part() const { return part_; }
  unsigned AddressBits() const { return GeometryOf(part_).addressBits; }
  unsigned WordCount() const { return GeometryOf(part_).words; }

  // Replaces the contents. The image must hold exactly WordCount() words;
  // otherwise the contents stay as they were and the error is returned.
  // Returns an empty string on success.
  [[nodiscard]] std::string LoadImage(std::span<const uint16_t> words);
  uint16_t Word(unsigned address) const { return contents_.at(address); }
  std::span<const uint16_t> Contents() const { return contents_; }

  // Power-on state: deselected, waiting for a start bit, DO floating.
  void Reset();

  void SetPins(bool cs, bool sk, bool di);
  bool DataOut() const { return dataOut_; }

  void SetTrace(EepromTrace trace) { trace_ = std::move(trace); }

 private:
  enum class State : uint8_t {
    kWaitStart,  // selected, no start bit yet
    kOpcode,     // taking the two opcode bits
    kAddress,    // taking the address bits
    kReadOut,    // putting out data
    kWriteData,  // taking the 16 data bits of WRITE or WRAL (ignored)
    kDone,       // command complete; nothing until CS goes low
  };

  void RisingEdge(bool di);
  void CommandDecoded();
  void Deselect();
  void Emit(EepromTraceEvent::Kind kind, EepromCommand command, uint16_t address,
            uint16_t word);

  EepromPart part_;
  std::vector<uint16_t> contents_;
  EepromTrace trace_;

  bool cs_ = false;
  bool sk_ = false;
  bool dataOut_ = true;
  State state_ = State::kWaitStart;
  unsigned opcode_ = 0;
  unsigned address_ = 0;
  unsigned bitsTaken_ = 0;
  EepromCommand command_ = EepromCommand::kRead;
  // kReadOut: the bit of contents_[address_] on DO; -1 while the dummy bit
  // is out.
  int outBit_ = -1;
};

}  // namespace machine
