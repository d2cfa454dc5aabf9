// The adapter chip's register table and the side effects of its registers.
//
// Write protection. The configuration registers that the driver writes
// only between a write of 0xC0 and a write of 0 to the EEPROM command
// register are write-protected: the station address (0x00-0x07), 0x59,
// 0x5E and 0xD8. Registers that are also written outside that window stay
// unprotected: 0x52, 0x58 and the basic rates at 0x2C; 0x53, 0xEC and 0xF4
// too, as nothing marks them protected. The window is open while the mode
// bits (6-7) of the EEPROM command register read 0xC0, so "set bits 6-7"
// opens it and "clear bits 6-7" closes it as well as writes of 0xC0 and 0.
//
// Key table (0xA0 command, 0xA4 data, machine/cipher/key_table.h), the security
// configuration 0xB0 and the CCMP set-up bytes 0xB1-0xB2, on register page
// 0 (page 1 has wake-pattern masks there), are kept by a soft
// reset; the driver clears the table itself each time it programs the MAC.
//
// Soft reset (0x10 to the command register, self-clearing) returns the
// transmit and receive engines to their reset state: command, interrupt
// mask and status, TX and RX configuration, timer compare, the transmit
// and receive ring bases and the basic rates. It keeps the station address,
// the multicast hash, the beacon ring base, the network type, the BSSID,
// the beacon timing registers (0x70-0x75), the EEPROM command register and
// the configuration registers, the GPIO and RF pins and the wake-pattern
// slots. The TSF (with its offset from the clock) runs on through it.
//
// EEPROM modes. In mode 0x80 bits 1-3 drive the EEPROM's data-in, clock
// and chip-select lines and bit 0 reads its data-out line; leaving the
// mode deselects the part. Modes 0x40 (halt) and 0 drive nothing; bit 0
// reads 0 outside mode 0x80. Bits 4-5 are plain storage.
#include "machine/chip/chip_model.h"

#include "machine/baseband/baseband.h"
#include "machine/chip/chip_registers.h"
#include "machine/rf/rf_model.h"

namespace machine {

using namespace chip;

namespace {

uint8_t BoardStrapBits(unsigned boardType) {
  switch (boardType) {
    case 0: return kConfig59BoardStrap3;
    case 1: return kConfig59BoardStrap2;
    default: return 0;
  }
}

}  // namespace

ChipModel::ChipModel(const ChipStraps& straps, Trace& trace)
    : registers_(trace),
      rfShifter_(straps.revisionCode == kRevisionCodeRfShifter),
      ledWiring_(straps.ledWiring),
      radioSwitchPin_(straps.radioSwitchPin),
      radioSwitchOffLevel_(straps.radioSwitchOffLevel),
      radioSwitchOff_(straps.radioSwitchOff) {
  AddRegisters(straps);
  registers_.SetUnlocked([this] { return ConfigWritesEnabled(); });
  PowerOnReset();
}

void ChipModel::AddRegisters(const ChipStraps& straps) {
  RegisterFile& r = registers_;
  const auto kept = [](RegisterDescriptor d) {
    d.keptOnSoftReset = true;
    return d;
  };
  const auto updateInterrupt = [this](uint32_t, uint32_t, uint32_t) { UpdateInterrupt(); };

  r.Add(kept({.name = "MacAddress0", .offset = kRegMacAddress0, .width = 4,
              .writeProtected = true}));
  r.Add(kept({.name = "MacAddress4", .offset = kRegMacAddress4, .width = 4,
              .readOnlyMask = 0xFFFF0000, .writeProtected = true}));
  r.Add(kept({.name = "MulticastHash0", .offset = kRegMulticastHash0, .width = 4}));
  r.Add(kept({.name = "MulticastHash4", .offset = kRegMulticastHash4, .width = 4}));
  r.Add({.name = "TxLowRing", .offset = kRegTxLowRing, .width = 4});
  r.Add({.name = "TxNormalRing", .offset = kRegTxNormalRing, .width = 4});
  r.Add({.name = "TxHighRing", .offset = kRegTxHighRing, .width = 4});
  r.Add({.name = "BasicRates", .offset = kRegBasicRates, .width = 2});
  const auto beaconTiming = [this](uint32_t, uint32_t, uint32_t) { BeaconTimingChanged(); };
  r.Add(kept({.name = "Bssid0", .offset = kRegBssid0, .width = 2, .onWrite = beaconTiming}));
  r.Add(kept({.name = "Bssid2", .offset = kRegBssid2, .width = 4, .onWrite = beaconTiming}));
  r.Add(kept({.name = "BeaconInterval", .offset = kRegBeaconInterval, .width = 2,
              .onWrite = beaconTiming}));
  r.Add(kept({.name = "AtimWindow", .offset = kRegAtimWindow, .width = 2}));
  r.Add(kept({.name = "BeaconTiming74", .offset = kRegBeaconTiming74, .width = 2}));
  r.Add({.name = "Command", .offset = kRegCommand, .width = 1,
         .readOnlyMask = uint8_t(~(kCommandRxEnable | kCommandTxEnable)),
         .onWrite = [this](uint32_t, uint32_t, uint32_t written) {
           if (written & kCommandSoftReset) SoftReset();
         }});
  r.Add({.name = "InterruptMask", .offset = kRegInterruptMask, .width = 2,
         .onWrite = updateInterrupt});
  r.Add({.name = "InterruptStatus", .offset = kRegInterruptStatus, .width = 2,
         .w1cMask = 0xFFFF, .onWrite = updateInterrupt});
  r.Add({.name = "TxConfig", .offset = kRegTxConfig, .width = 4,
         .resetValue = (straps.revisionCode << kTxConfigRevisionShift) & kTxConfigRevisionMask,
         .readOnlyMask = kTxConfigRevisionMask});
  r.Add({.name = "RxConfig", .offset = kRegRxConfig, .width = 4,
         .resetValue = straps.eeprom93C56 ? kRxConfigEeprom93C56 : 0u,
         .readOnlyMask = kRxConfigEeprom93C56});
  r.Add({.name = "Tsf", .offset = kRegTsf, .width = 4, .readOnlyMask = 0xFFFFFFFF,
         .onRead = [this](uint32_t stored) -> uint32_t {
           return tsfSource_ ? static_cast<uint32_t>(tsfSource_()) : stored;
         }});
  r.Add({.name = "TsfHigh", .offset = kRegTsfHigh, .width = 4, .readOnlyMask = 0xFFFFFFFF,
         .onRead = [this](uint32_t stored) -> uint32_t {
           return tsfSource_ ? static_cast<uint32_t>(tsfSource_() >> 32) : stored;
         }});
  r.Add({.name = "TimerCompare", .offset = kRegTimerCompare, .width = 4,
         .onWrite = [this](uint32_t, uint32_t now, uint32_t) {
           if (compareListener_) compareListener_(now);
         }});
  r.Add(kept({.name = "BeaconRing", .offset = kRegBeaconRing, .width = 4}));
  r.Add(kept({.name = "EepromCommand", .offset = kRegEepromCommand, .width = 1,
              .readOnlyMask = kEepromDataOut,
              .onWrite = [this](uint32_t, uint32_t now, uint32_t) { EepromCommandWritten(now); },
              .onRead = [this](uint32_t stored) -> uint32_t {
                const bool program = (stored & kEepromModeMask) == kEepromModeProgram;
                const bool out = program && (eeprom_ == nullptr || eeprom_->DataOut());
                return stored | (out ? kEepromDataOut : 0);
              }}));
  r.Add(kept({.name = "Misc52", .offset = kRegMisc52, .width = 1}));
  r.Add(kept({.name = "Misc53", .offset = kRegMisc53, .width = 1}));
  r.Add(kept({.name = "NetworkType", .offset = kRegNetworkType, .width = 1,
              .onWrite = beaconTiming}));
  r.Add(kept({.name = "Config59", .offset = kRegConfig59, .width = 1,
              .resetValue = BoardStrapBits(straps.boardType),
              .readOnlyMask = kConfig59BoardStraps, .writeProtected = true}));
  r.Add(kept({.name = "Config5E", .offset = kRegConfig5E, .width = 1, .writeProtected = true,
              .onWrite = [this](uint32_t, uint32_t now, uint32_t) {
                registers_.SetPage(now & kConfig5EPage1);
                LedOutputsWritten();
              }}));

  r.Add(kept({.name = "PowerSaveConfig", .offset = kRegPowerSaveConfig, .width = 1,
              .onWrite = [this](uint32_t, uint32_t now, uint32_t) {
                if (rf_) rf_->PowerDownLines(now & kPowerSaveRfStandby, now & kPowerSaveRfPowerDown);
              }}));
  r.Add(kept({.name = "PhyAccess", .offset = kRegPhyAccess, .width = 4,
              .onWrite = [this](uint32_t, uint32_t now, uint32_t) {
                if (baseband_) baseband_->WriteAccessWord(now);
              },
              .onRead = [this](uint32_t stored) -> uint32_t {
                return baseband_ ? baseband_->ReadAccessWord() : stored;
              }}));

  for (uint32_t off : {kRegRfPinsOutput, kRegRfPinsEnable, kRegRfPinsSelect})
    r.Add(kept({.name = "RfPins", .offset = off, .width = 2, .page = RegisterPage::kPage0,
                .onWrite = [this](uint32_t, uint32_t, uint32_t) { RfPinsWritten(); }}));
  r.Add(kept({.name = "RfPins", .offset = kRegRfPinsInput, .width = 2, .page = RegisterPage::kPage0,
              .onRead = [this](uint32_t stored) -> uint32_t {
                return rf_ ? rf_->PinsInput() : stored;
              }}));
  const auto ledOutputs = [this](uint32_t, uint32_t, uint32_t) { LedOutputsWritten(); };
  r.Add(kept({.name = "GpioOutput", .offset = kRegGpioOutput, .width = 1,
              .page = RegisterPage::kPage0, .onWrite = ledOutputs}));
  r.Add(kept({.name = "GpioEnable", .offset = kRegGpioEnable, .width = 1,
              .page = RegisterPage::kPage0, .onWrite = ledOutputs}));
  r.Add({.name = "GpioInput", .offset = kRegGpioInput, .width = 1, .readOnlyMask = 0xFF,
         .page = RegisterPage::kPage0,
         .onRead = [this](uint32_t) -> uint32_t { return GpioInputLevels(); }});

  // Radio registers of page 0: the TX gain indices and antenna, the
  // false-alarm counter (read clears it) and the CCA counter the baseband
  // counts, and the thermal meter (the card's temperature reading less the
  // OFDM gain index: more gain, a warmer amplifier, a lower reading).
  // The radio's plain settings, kept by a soft reset; those at 0x88-0xBE
  // are on page 0 (page 1 has the wake-pattern masks there), the TX
  // control and EVM/timing bytes at 0xFC-0xFF on page 1.
  for (uint32_t off : {kRegResponseRate, kRegEifs, kRegBusDelay, kRegInterfaceByte})
    r.Add(kept({.name = "Radio", .offset = off, .width = 1}));
  r.Add(kept({.name = "AnalogParam1", .offset = kRegAnalogParam1, .width = 4}));
  for (uint32_t off : {kRegBandConfig, kRegAnalogConfig, kRegFrontEnd})
    r.Add(kept({.name = "Radio", .offset = off, .width = 4, .page = RegisterPage::kPage0}));
  for (uint32_t off : {kRegTuning99, kRegTxAgcControl, kRegTiming, kRegSlotLength, kRegSlotTime,
                       kRegCwValues, kRegRateFallback})
    r.Add(kept({.name = "Radio", .offset = off, .width = 1, .page = RegisterPage::kPage0}));
  for (uint32_t off : {kRegPage1TxControl, kRegPage1Control, kRegPage1Evm})
    r.Add(kept({.name = "Radio", .offset = off, .width = 1, .page = RegisterPage::kPage1}));
  r.Add({.name = "TxGainCck", .offset = kRegTxGainCck, .width = 1, .page = RegisterPage::kPage0});
  r.Add({.name = "TxGainOfdm", .offset = kRegTxGainOfdm, .width = 1, .page = RegisterPage::kPage0});
  r.Add({.name = "TxAntenna", .offset = kRegTxAntenna, .width = 1, .page = RegisterPage::kPage0});
  r.Add({.name = "FalseAlarmCounter", .offset = kRegFalseAlarmCounter, .width = 4,
         .readOnlyMask = 0xFFFFFFFF, .page = RegisterPage::kPage0,
         .onRead = [this](uint32_t) -> uint32_t {
           return baseband_ ? baseband_->TakeFalseAlarms(NowUs()) : 0;
         }});
  r.Add({.name = "CcaCounter", .offset = kRegCcaCounter, .width = 2, .page = RegisterPage::kPage0,
         .onWrite = [this](uint32_t, uint32_t, uint32_t written) {
           if (baseband_ && written == kCcaCounterStart) baseband_->RestartCcaCounter(NowUs());
         },
         .onRead = [this](uint32_t) -> uint32_t {
           return baseband_ ? baseband_->CcaCount(NowUs()) : 0;
         }});
  r.Add({.name = "ThermalMeter", .offset = kRegThermalMeter, .width = 1, .readOnlyMask = 0xFF,
         .page = RegisterPage::kPage0, .onRead = [this](uint32_t) -> uint32_t {
           const int reading = int(thermal_) - int(registers_.Stored(kRegTxGainOfdm));
           return uint32_t(reading < 0 ? 0 : reading > 0xFF ? 0xFF : reading);
         }});

  for (unsigned w = 0; w < kWakeShortSlots * kWakeShortMaskWords; ++w)
    r.Add(kept({.name = "WakeMask", .offset = kRegWakeMaskShort + 4 * w, .width = 4,
                .page = RegisterPage::kPage1}));
  for (unsigned w = 0; w < kWakeLongSlots * kWakeLongMaskWords; ++w)
    r.Add(kept({.name = "WakeMask", .offset = kRegWakeMaskLong + 4 * w, .width = 4,
                .page = RegisterPage::kPage1}));
  for (unsigned w = 0; w < kWakeCrcWords; ++w)
    r.Add(kept({.name = "WakeCrc", .offset = kRegWakeCrc + 4 * w, .width = 4,
                .page = RegisterPage::kPage1}));

  // Page 0: page 1 has the wake-pattern masks at these offsets.
  r.Add(kept({.name = "KeyTableCommand", .offset = kRegKeyTableCommand, .width = 4,
              .page = RegisterPage::kPage0,
              .onWrite = [this](uint32_t, uint32_t now, uint32_t) {
                uint32_t data = registers_.Stored(kRegKeyTableData);
                const uint32_t done = keyTable_.Command(now, data);
                registers_.SetStored(kRegKeyTableData, data);
                registers_.SetStored(kRegKeyTableCommand, done);
              }}));
  r.Add(kept({.name = "KeyTableData", .offset = kRegKeyTableData, .width = 4,
              .page = RegisterPage::kPage0}));
  r.Add(kept({.name = "SecurityConfig", .offset = kRegSecurityConfig, .width = 1,
              .page = RegisterPage::kPage0}));
  r.Add(kept({.name = "CcmpSetup1", .offset = kRegCcmpSetup1, .width = 1,
              .page = RegisterPage::kPage0}));
  r.Add(kept({.name = "CcmpSetup2", .offset = kRegCcmpSetup2, .width = 1,
              .page = RegisterPage::kPage0}));
  r.Add(kept({.name = "TxControl", .offset = kRegTxControl, .width = 1,
              .page = RegisterPage::kPage0}));
  r.Add({.name = "TxPoll", .offset = kRegTxPoll, .width = 1,
         .onWrite = [this](uint32_t, uint32_t now, uint32_t) {
           if (txPollListener_) txPollListener_(static_cast<uint8_t>(now));
         }});
  r.Add(kept({.name = "ConfigD8", .offset = kRegConfigD8, .width = 1, .writeProtected = true}));
  r.Add({.name = "RxRing", .offset = kRegRxRing, .width = 4});
  r.Add(kept({.name = "MiscEC", .offset = kRegMiscEC, .width = 1}));
  r.Add(kept({.name = "MiscF4", .offset = kRegMiscF4, .width = 2}));
}

uint32_t ChipModel::Read(uint32_t offset, unsigned width) { return registers_.Read(offset, width); }

void ChipModel::Write(uint32_t offset, uint32_t value, unsigned width) {
  // On the shifter revision a 32-bit write of the RF pins output is one
  // word for the RF chip, not a pin change.
  if (rfShifter_ && offset == kRegRfPinsOutput && width == 4 && registers_.Page() == 0) {
    if (rf_) rf_->HardwareWord(value);
    return;
  }
  registers_.Write(offset, value, width);
}

void ChipModel::RfPinsWritten() {
  if (rf_ == nullptr) return;
  rf_->PinsWritten(static_cast<uint16_t>(registers_.Stored(kRegRfPinsOutput)),
                   static_cast<uint16_t>(registers_.Stored(kRegRfPinsEnable)),
                   static_cast<uint16_t>(registers_.Stored(kRegRfPinsSelect)));
}

bool ChipModel::LedLit(unsigned led) const {
  const auto pinHigh = [this](uint32_t pin) {
    return (registers_.StoredOnPage(0, kRegGpioEnable) & pin) != 0 &&
           (registers_.StoredOnPage(0, kRegGpioOutput) & pin) != 0;
  };
  switch (ledWiring_) {
    case LedWiring::kGpioPair: return pinHigh(led == 0 ? kGpioPin1 : kGpioPin0);
    case LedWiring::kConfigBits:
      return (registers_.Stored(kRegConfig5E) & (led == 0 ? kConfig5ELed0 : kConfig5ELed1)) == 0;
    case LedWiring::kGpioSingle: return led == 1 && pinHigh(kGpioPin1);
    case LedWiring::kNone: return false;
  }
  return false;
}

uint8_t ChipModel::GpioInputLevels() const {
  const uint8_t enable = static_cast<uint8_t>(registers_.StoredOnPage(0, kRegGpioEnable));
  const uint8_t output = static_cast<uint8_t>(registers_.StoredOnPage(0, kRegGpioOutput));
  uint8_t levels = output & enable;
  if (radioSwitchPin_ != 0) {
    const uint8_t pin = static_cast<uint8_t>(1u << radioSwitchPin_);
    const bool level = radioSwitchOff_ ? radioSwitchOffLevel_ : !radioSwitchOffLevel_;
    if ((enable & pin) == 0 && level) levels |= pin;
  }
  return levels;
}

void ChipModel::SetLedListener(std::function<void(unsigned, bool)> listener) {
  ledListener_ = std::move(listener);
}

void ChipModel::LedOutputsWritten() {
  for (unsigned led = 0; led < 2; ++led) {
    const bool lit = LedLit(led);
    if (lit == ledsLit_[led]) continue;
    ledsLit_[led] = lit;
    if (ledListener_) ledListener_(led, lit);
  }
}

void ChipModel::PowerOnReset() {
  registers_.ResetAll();
  tsfOffsetUs_ = 0;
  keyTable_.Clear();
  registers_.SetPage(0);
  LedOutputsWritten();
  if (eeprom_) eeprom_->SetPins(false, false, false);
  if (compareListener_) compareListener_(registers_.Stored(kRegTimerCompare));
  UpdateInterrupt();
}

void ChipModel::SoftReset() {
  ++softResets_;
  registers_.SoftReset();
  if (compareListener_) compareListener_(registers_.Stored(kRegTimerCompare));
  UpdateInterrupt();
  BeaconTimingChanged();
}

void ChipModel::SetTsfOffsetUs(int64_t offset) {
  tsfOffsetUs_ = offset;
  // The compare value and the TBTTs lie elsewhere on the clock now.
  if (compareListener_) compareListener_(registers_.Stored(kRegTimerCompare));
  BeaconTimingChanged();
}

void ChipModel::SetBeaconTimingListener(std::function<void()> listener) {
  beaconTimingListener_ = std::move(listener);
}

void ChipModel::BeaconTimingChanged() {
  if (beaconTimingListener_) beaconTimingListener_();
}

bool ChipModel::ConfigWritesEnabled() const {
  return (registers_.Stored(kRegEepromCommand) & kEepromModeMask) == kEepromModeConfigWrite;
}

void ChipModel::EepromCommandWritten(uint32_t value) {
  if (eeprom_ == nullptr) return;
  if ((value & kEepromModeMask) == kEepromModeProgram)
    eeprom_->SetPins(value & kEepromChipSelect, value & kEepromClock, value & kEepromDataIn);
  else
    eeprom_->SetPins(false, false, false);
}

void ChipModel::RaiseInterrupt(uint16_t bits) {
  registers_.SetStored(kRegInterruptStatus, registers_.Stored(kRegInterruptStatus) | bits);
  UpdateInterrupt();
}

bool ChipModel::InterruptAsserted() const {
  return (registers_.Stored(kRegInterruptStatus) & registers_.Stored(kRegInterruptMask)) != 0;
}

void ChipModel::SetTsfSource(std::function<uint64_t()> source) { tsfSource_ = std::move(source); }

void ChipModel::SetTimerCompareListener(std::function<void(uint32_t)> listener) {
  compareListener_ = std::move(listener);
}

void ChipModel::SetTxPollListener(std::function<void(uint8_t)> listener) {
  txPollListener_ = std::move(listener);
}

void ChipModel::SetInterruptSink(std::function<void(bool)> sink) {
  interruptSink_ = std::move(sink);
  interruptLevel_ = InterruptAsserted();
  if (interruptSink_) interruptSink_(interruptLevel_);
}

void ChipModel::UpdateInterrupt() {
  const bool level = InterruptAsserted();
  if (level == interruptLevel_) return;
  interruptLevel_ = level;
  if (interruptSink_) interruptSink_(level);
}

uint64_t ChipModel::NowUs() const { return tsfSource_ ? tsfSource_() : 0; }

}  // namespace machine
