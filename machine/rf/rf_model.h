// The common part of every RF chip model: the register file, the serial
// port it is reached through (bit-banged pins decoded by the chip's word
// form, or the hardware 3-wire shifter), the power-down lines from the MAC
// chip and the trace. Each RF chip type derives from it in its own file and
// says what its registers mean: which channel the synthesizer is tuned to,
// whether the chip is on, asleep or off, and the TX power where the chip
// holds it.
//
// Wiring to the MAC chip's register file:
//   - after every write of the RF pins output, enable or select register,
//     PinsWritten with the three current values;
//   - reads of the RF pins input register take PinsInput;
//   - a 32-bit write of the output register on the chip revision with the
//     hardware shifter goes to HardwareWord, whole;
//   - writes of the power-save configuration register pass its two RF
//     power-down bits (bit 6 standby, bit 7 power down) to PowerDownLines.
// The writes come one at a time (the register file it hangs off serialises
// them, as the chip's single I/O port does). The air reads the chip from
// other threads (the transmitter, the beacon engine, the receiver) through
// View, under the model's own lock, which every change of the registers or
// lines takes too: a frame sent while the driver retunes sees the registers
// before or after a write, never in the middle of one.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "machine/eeprom/board_data_layout.h"
#include "machine/rf/rf_serial_decoder.h"
#include "machine/rf/rf_trace.h"
#include "machine/rf/rf_word_format.h"

namespace machine {

using RfChipType = board_data::RfChipType;

// The band a synthesizer frequency lies in.
enum class RfBand : uint8_t { k24GHz, k5GHz };

// Power state of an RF chip, from shallow to deep.
enum class RfPower : uint8_t { kOn, kSleep, kOff };

// What the air needs of an RF chip, as one instant of its registers and
// lines shows it.
struct RfView {
  std::optional<unsigned> channel;   // TunedChannel
  std::optional<double> centreMhz;   // CentreFrequencyMhz
  RfPower power = RfPower::kOn;      // PowerState
  std::optional<RfBand> selectedBand;  // SelectedBand
};

class RfModel : private RfSerialDecoder::Listener {
 public:
  ~RfModel() override = default;
  RfModel(const RfModel&) = delete;
  RfModel& operator=(const RfModel&) = delete;

  RfChipType Type() const { return type_; }

  // Power-on state: every register 0 and never written, the port idle, the
  // power-down lines low.
  void Reset();

  void PinsWritten(uint16_t output, uint16_t enable, uint16_t select);
  uint16_t PinsInput() const;
  void HardwareWord(uint32_t word);
  void PowerDownLines(bool standby, bool powerDown);

  unsigned RegisterCount() const { return static_cast<unsigned>(registers_.size()); }
  // Out-of-range registers read as 0 and were never written.
  uint32_t Register(unsigned reg) const;
  bool RegisterWritten(unsigned reg) const;

  // The channel the synthesizer words program, or nothing when they name
  // no channel ("not tuned").
  virtual std::optional<unsigned> TunedChannel() const = 0;
  // The centre frequency in MHz the synthesizer words program and its band;
  // nothing when not tuned. Chips whose words are a divider derive it from
  // them; chips whose words are the maker's per-channel table give the
  // centre of the channel the words name.
  virtual std::optional<double> CentreFrequencyMhz() const;
  std::optional<RfBand> Band() const;
  // The band the chip's own band programming selected, on a chip that has
  // one (the dual-band chip); nothing on the others, and before any band is
  // selected.
  virtual std::optional<RfBand> SelectedBand() const { return std::nullopt; }
  // The deeper of what the power-down lines and the chip's registers say.
  RfPower PowerState() const;
  // The TX power index the chip's registers hold, on chips that hold one.
  virtual std::optional<unsigned> TxPowerIndex() const { return std::nullopt; }

  // The tuned channel, centre frequency, power state and selected band
  // read together under the model's lock: safe on any thread while the
  // chip is written (the single readers above are not).
  RfView View() const;

  void SetTrace(RfTrace trace) { trace_ = std::move(trace); }

 protected:
  struct RegisterWrite {
    unsigned reg;
    uint32_t value;
  };

  RfModel(RfChipType type, const RfWordFormat& format);

  // A shifter word as register and value; nothing when it is malformed.
  // The common layout: bit 31 start, bit 30 clear, bits 28-29 the 3-wire
  // mode (not the chip's concern), bits 24-27 register, bits 0-23 value.
  virtual std::optional<RegisterWrite> DecodeHardwareWord(uint32_t word) const;
  // The value a read of the register puts out (only chips with a read port).
  virtual uint32_t ReadValue(unsigned reg) const { return Register(reg); }
  // What the registers say about power; nothing leaves it to the lines.
  virtual std::optional<RfPower> RegisterPowerState() const { return std::nullopt; }
  // Side effects of a register write, after the value is stored.
  virtual void RegisterStored(unsigned reg) {}
  virtual void BlockStored(std::span<const uint32_t> words) {}
  // Chip state beyond the register file, back to power-on.
  virtual void ResetChip() {}
  // Traces a transaction the chip refuses.
  void Reject(RfFault fault, unsigned bitCount, uint64_t bits) { SerialFault(fault, bitCount, bits); }

 private:
  void SerialWord(uint32_t word) override;
  void SerialBlock(std::span<const uint32_t> words, unsigned bitCount) override;
  std::optional<uint32_t> SerialRead(unsigned address) override;
  void SerialFault(RfFault fault, unsigned bitCount, uint64_t bits) override;

  void Store(unsigned reg, uint32_t value, unsigned bitCount, uint64_t bits);
  void Emit(const RfTraceEvent& event) const;

  RfChipType type_;
  RfWordFormat format_;
  uint32_t valueMask_;
  RfSerialDecoder decoder_;
  std::vector<uint32_t> registers_;
  std::vector<bool> written_;
  bool standbyLine_ = false;
  bool powerDownLine_ = false;
  RfTrace trace_;
  // Held by every change of the registers, their written bits, the lines
  // and the chip's own state (ResetChip, RegisterStored, BlockStored), and
  // by View. Nothing that takes another lock runs under it but the trace.
  mutable std::mutex stateLock_;
};

}  // namespace machine
