// The baseband (OFDM and CCK PHY blocks) as the MAC chip's access port
// reaches it: a register file of two blocks of 128 byte registers behind
// the 32-bit access word at I/O 0x7C, with the read data at I/O 0x7E.
//
// A write of the access word selects a block (bit 24) and a register
// (bits 0-6); with the write strobe (bit 7) set it also stores the data
// byte (bits 8-15) into that register. A word without the strobe only
// selects. Byte 2 of a written word is ignored (it is the read-back byte).
// A read of the access word returns the selected register number in byte 0
// (the strobe reads 0), the last data byte written in byte 1, the selected
// register's value in byte 2 and the block select in bit 24, other bits 0.
// Reading byte 2 of the word, or the data port, reads the selected
// register, with that register's read side effect.
//
// Side effects by register (OFDM block):
//   0x0A / 0x4A  a write with bit 7 set stores the data register (0x0B or
//                0x4B) as gain table entry bits 0-6 of the gain table of
//                that pair
//   0x31         reading it clears it (the medium sets it)
//
// Every access through the port is traced. The chip's register file calls
// this from one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "machine/baseband/baseband_registers.h"

namespace machine {

struct BasebandAccess {
  enum class Kind : uint8_t { kRead, kWrite, kDroppedWrite };
  Kind kind;
  BasebandBlock block;
  uint8_t reg;
  uint8_t value;
};

using BasebandTrace = std::function<void(const BasebandAccess&)>;

// The two gain tables: loaded through OFDM 0x0A/0x0B and 0x4A/0x4B.
enum class AgcTable : uint8_t { kFirst, kSecond };

class Baseband {
 public:
  Baseband() { Reset(); }

  // Every register to its reset value, the gain tables unloaded, OFDM
  // register 0 selected.
  void Reset();

  // The access port.
  void WriteAccessWord(uint32_t word);
  uint32_t ReadAccessWord();  // I/O 0x7C, 32 bits
  uint8_t ReadData();         // I/O 0x7E, 8 bits

  // Direct access for the other models and for tests: no side effects, no
  // trace. SetRegister is how the medium and the RF model put measurements
  // (signal, radar indicator) into the registers. A number above 127
  // throws std::out_of_range.
  uint8_t Register(BasebandBlock block, uint8_t number) const;
  void SetRegister(BasebandBlock block, uint8_t number, uint8_t value);

  // A gain table entry, nullopt until it has been stored since reset.
  std::optional<uint8_t> AgcEntry(AgcTable table, unsigned index) const;

  // Interference: the noise level on the channel (dBm; the default -100 is
  // a quiet channel). Above -100 dBm each dB brings 200 OFDM and 100 CCK
  // false alarms a second; each step of the gain row above the lowest
  // (OFDM register 0x0D bits 4-7 above 2) halves the OFDM count, each step
  // of the CCK threshold (CCK register 0x41 bits 4-5) halves the CCK count.
  // The CCA counter counts busy 100 us slots: all of them while the noise
  // is above -85 dBm, none below.
  void SetNoiseDbm(int dbm);
  // The false-alarm counter since the last take: OFDM count in the high
  // half, CCK in the low (each at most 0xFFFF); taking it clears it.
  uint32_t TakeFalseAlarms(uint64_t nowUs);
  // The CCA counter (15 bits, stops at its top) and its restart.
  uint16_t CcaCount(uint64_t nowUs) const;
  void RestartCcaCounter(uint64_t nowUs) { ccaStartUs_ = nowUs; }

  // Fault injection: the next count strobed writes are lost (traced as
  // dropped), as a write that does not reach the baseband.
  void DropNextWrites(unsigned count) { dropWrites_ = count; }

  void SetTrace(BasebandTrace trace) { trace_ = std::move(trace); }

 private:
  using Block = std::array<uint8_t, baseband::kRegistersPerBlock>;

  uint8_t& At(BasebandBlock block, uint8_t number);
  void StoreRegister(uint8_t value);
  uint8_t ReadSelected();
  void Emit(BasebandAccess::Kind kind, uint8_t value);

  std::array<Block, 2> blocks_{};
  int noiseDbm_ = -100;
  uint64_t falseAlarmsSinceUs_ = 0;
  uint64_t ccaStartUs_ = 0;
  std::array<std::array<std::optional<uint8_t>, baseband::kAgcEntries>, 2> agc_{};
  BasebandBlock selectedBlock_ = BasebandBlock::kOfdm;
  uint8_t selectedReg_ = 0;
  uint8_t dataLatch_ = 0;
  unsigned dropWrites_ = 0;
  BasebandTrace trace_;
};

}  // namespace machine
