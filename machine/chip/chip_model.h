// The adapter chip as its I/O window shows it: the register table with the
// side effects next to each register (soft reset, interrupt status and
// mask driving the interrupt line, the EEPROM command register with its
// modes and pins, the unlock window of the protected configuration
// registers, the register page), reads and writes of 8, 16 and 32 bits
// dispatched by offset. The board fixes the read-only straps.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "machine/cipher/key_table.h"
#include "machine/chip/register_file.h"
#include "machine/chip/trace.h"

namespace machine {

class Baseband;
class RfModel;

// The three lines the chip drives into the board's serial EEPROM and the
// one it reads back (see machine/eeprom/serial_eeprom.h for the part).
class EepromPins {
 public:
  virtual ~EepromPins() = default;
  virtual void SetPins(bool chipSelect, bool clock, bool dataIn) = 0;
  virtual bool DataOut() const = 0;
};

// How the board wires its LEDs (LED0, LED1) to the chip's outputs: none;
// two on general-purpose pins (LED0 on pin 1, LED1 on pin 0); two on bits
// 4 (LED0) and 5 (LED1) of configuration register 0x5E; one (LED1) on
// general-purpose pin 1. A pin lights its LED while it is an output
// (its GPIO enable bit set) driven high; a configuration bit lights its
// LED while it is clear.
enum class LedWiring : uint8_t { kNone, kGpioPair, kConfigBits, kGpioSingle };

// What the board wires into the chip's read-only bits, and its LEDs.
struct ChipStraps {
  bool eeprom93C56 = false;  // RX configuration bit 6
  unsigned boardType = 0;    // 0, 1 or 2: configuration register 0x59 bits 2-3
  unsigned revisionCode = 4; // TX configuration bits 25-27
  LedWiring ledWiring = LedWiring::kNone;
  // The board's radio switch: the general-purpose pin it drives (5 or 6;
  // 0: no switch on the board) and the level it drives in its off
  // position. The EEPROM's switch-pin byte and switch polarity tell the
  // driver the same wiring.
  unsigned radioSwitchPin = 0;
  bool radioSwitchOffLevel = true;
  bool radioSwitchOff = false;  // the switch's position at power-on
};

// The thermal meter's reading with no TX gain, when the machine says none.
inline constexpr uint8_t kThermalMeterDefault = 40;

class ChipModel {
 public:
  // The card's temperature as the thermal meter reads it with no TX gain (a
  // scenario may change it while the machine runs).
  void SetThermalMeter(uint8_t reading) { thermal_ = reading; }
  ChipModel(const ChipStraps& straps, Trace& trace);

  // Accesses by offset in the window; width 1, 2 or 4 bytes.
  uint32_t Read(uint32_t offset, unsigned width);
  void Write(uint32_t offset, uint32_t value, unsigned width);

  // Power-on state of every register.
  void PowerOnReset();

  // The chip's own activity sets interrupt status bits.
  void RaiseInterrupt(uint16_t bits);
  bool InterruptAsserted() const;
  // Called with the new level whenever (status & mask) != 0 changes.
  void SetInterruptSink(std::function<void(bool)> sink);

  // The TSF the chip reads (microseconds), and who learns each value the
  // timer compare register takes (0, off, after a reset).
  void SetTsfSource(std::function<uint64_t()> source);
  // The chip's TSF less the machine clock (0 at power-on): the IBSS's
  // synchronisation moves it (machine/transmit/chip_beacon_engine.h). The TSF at a
  // clock instant is that instant plus the offset.
  int64_t TsfOffsetUs() const { return tsfOffsetUs_.load(); }
  void SetTsfOffsetUs(int64_t offset);
  uint64_t TsfAt(uint64_t clockUs) const {
    return static_cast<uint64_t>(static_cast<int64_t>(clockUs) + tsfOffsetUs_.load());
  }
  // Who learns that the beacon timing changed: a write of the network
  // type, beacon interval or BSSID registers, a soft reset or a new TSF;
  // called inside the register write.
  void SetBeaconTimingListener(std::function<void()> listener);
  void SetTimerCompareListener(std::function<void(uint32_t)> listener);

  // Who learns each value written to the TX poll register (the transmit
  // engine); called inside the register write.
  void SetTxPollListener(std::function<void(uint8_t)> listener);

  // The board's LED (0 or 1) is lit, as the chip's outputs drive it now.
  bool LedLit(unsigned led) const;
  // Who learns each change of an LED (the LED and its new state); called
  // inside the register write that made it.
  void SetLedListener(std::function<void(unsigned, bool)> listener);

  // The user slides the board's radio switch (no effect on a board
  // without one). Safe from any thread.
  void SetRadioSwitchOff(bool off) { radioSwitchOff_ = off; }
  bool RadioSwitchOff() const { return radioSwitchOff_; }
  // The level of each general-purpose pin as the input register reads it:
  // a pin the chip drives (its enable bit set) reads its output bit; the
  // switch's pin, while an input, the switch's level; other inputs read 0.
  uint8_t GpioInputLevels() const;

  void ConnectEeprom(EepromPins* pins) { eeprom_ = pins; }
  // The baseband behind the access word at 0x7C, and the RF chip behind the
  // RF pins (0x80-0x86) and the power-down bits of 0x5A.
  void ConnectBaseband(Baseband* baseband) { baseband_ = baseband; }
  void ConnectRf(RfModel* rf) { rf_ = rf; }

  bool ConfigWritesEnabled() const;
  unsigned Page() const { return registers_.Page(); }
  unsigned SoftResets() const { return softResets_; }
  const KeyTable& Keys() const { return keyTable_; }
  // A register's stored value, without side effects.
  uint32_t Stored(uint32_t offset) const { return registers_.Stored(offset); }
  uint32_t StoredOnPage(unsigned page, uint32_t offset) const {
    return registers_.StoredOnPage(page, offset);
  }

 private:
  void AddRegisters(const ChipStraps& straps);
  void SoftReset();
  void EepromCommandWritten(uint32_t value);
  void UpdateInterrupt();
  void RfPinsWritten();
  void LedOutputsWritten();

  RegisterFile registers_;
  KeyTable keyTable_;
  EepromPins* eeprom_ = nullptr;
  std::function<void(bool)> interruptSink_;
  std::function<uint64_t()> tsfSource_;
  uint8_t thermal_ = kThermalMeterDefault;
  uint64_t NowUs() const;
  std::function<void(uint32_t)> compareListener_;
  std::function<void(uint8_t)> txPollListener_;
  std::function<void()> beaconTimingListener_;
  std::atomic<int64_t> tsfOffsetUs_{0};
  void BeaconTimingChanged();
  bool interruptLevel_ = false;
  Baseband* baseband_ = nullptr;
  RfModel* rf_ = nullptr;
  bool rfShifter_ = false;
  LedWiring ledWiring_ = LedWiring::kNone;
  bool ledsLit_[2] = {false, false};
  std::function<void(unsigned, bool)> ledListener_;
  unsigned radioSwitchPin_ = 0;
  bool radioSwitchOffLevel_ = true;
  std::atomic<bool> radioSwitchOff_{false};
  unsigned softResets_ = 0;
};

}  // namespace machine
