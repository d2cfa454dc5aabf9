// Test bench of the radio layer: a PCI function whose I/O window holds the
// radio's side of the MAC chip. Port 0x7C/0x7E reach a baseband model, the
// RF pin registers and the power-save configuration reach the RF chip model
// of the board's RF chip type (a 32-bit write of the pins output goes to
// its hardware shifter on chip revision 0x00000100), and every other
// register is plain storage. The kernel routes the driver's port calls to
// it as to a card. A fresh adapter record comes with it, set up with the
// registry defaults the radio layer reads.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "driver/hal/radio_registers.h"
#include "driver/miniport/core/adapter.h"
#include "machine/baseband/baseband.h"
#include "machine/rf/rf_model.h"
#include "machine/rf/rf_model_factory.h"
#include "platform/kernel/hardware/hardware.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/tests/checked_environment.h"

namespace hal_testing {

inline constexpr uint32_t kIoBase = 0x2000;
inline constexpr uint32_t kIoLength = 0x100;

class RadioFunction final : public kernel::PciFunction {
 public:
  RadioFunction(UCHAR rfType, ULONG revision)
      : rf_(machine::CreateRfModel(static_cast<machine::RfChipType>(rfType))),
        shifter_(revision == kChipRevision00000100) {
    if (rf_) rf_->SetTrace([this](const machine::RfTraceEvent& e) { rfEvents.push_back(e); });
  }

  uint32_t ReadConfig(uint32_t, void*, uint32_t) override { return 0; }
  uint32_t WriteConfig(uint32_t, const void*, uint32_t length) override { return length; }
  uint32_t ReadMemory(uint32_t, unsigned) override { return 0; }
  void WriteMemory(uint32_t, uint32_t, unsigned) override {}
  kernel::PciResources Resources() const override {
    kernel::PciResources r;
    r.IoBase = kIoBase;
    r.IoLength = kIoLength;
    return r;
  }
  void Attach(kernel::PhysicalMemory*, kernel::InterruptLine*) override {}

  uint32_t ReadPort(uint32_t port, unsigned width) override {
    const uint32_t offset = port - kIoBase;
    if (offset == RegPhyAccess && width == 4) return baseband.ReadAccessWord();
    if (offset == RegPhyData && width == 1) return baseband.ReadData();
    if (offset == RegRfPinsInput && width == 2) return rf_ ? rf_->PinsInput() : 0;
    if (offset == RegBusDelay) ++busDelayReads;
    uint32_t value = 0;
    for (unsigned i = 0; i < width; ++i) value |= uint32_t{bytes[offset + i]} << (8 * i);
    return value;
  }

  void WritePort(uint32_t port, uint32_t value, unsigned width) override {
    const uint32_t offset = port - kIoBase;
    if (onWrite) onWrite(offset, value, width);
    if (offset == RegPhyAccess && width == 4) {
      baseband.WriteAccessWord(value);
      return;
    }
    if (offset == RegRfPinsOutput && width == 4) {
      if (shifter_ && rf_) rf_->HardwareWord(value);
      else ++strayShifterWords;
      return;
    }
    for (unsigned i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    if (rf_ && width == 2 &&
        (offset == RegRfPinsOutput || offset == RegRfPinsEnable || offset == RegRfPinsSelect)) {
      rf_->PinsWritten(Pins(RegRfPinsOutput), Pins(RegRfPinsEnable), Pins(RegRfPinsSelect));
    }
    if (rf_ && offset == RegPowerSaveConfig) {
      rf_->PowerDownLines((value & 0x40) != 0, (value & 0x80) != 0);
    }
  }

  uint32_t Stored(uint32_t offset, unsigned width) {
    uint32_t value = 0;
    for (unsigned i = 0; i < width; ++i) value |= uint32_t{bytes[offset + i]} << (8 * i);
    return value;
  }

  machine::RfModel& Rf() { return *rf_; }
  size_t Rejections() const {
    size_t n = 0;
    for (const auto& e : rfEvents) n += e.kind == machine::RfTraceEvent::Kind::kRejected;
    return n;
  }

  machine::Baseband baseband;
  std::array<uint8_t, kIoLength + 4> bytes{};
  std::vector<machine::RfTraceEvent> rfEvents;
  std::function<void(uint32_t offset, uint32_t value, unsigned width)> onWrite;
  unsigned busDelayReads = 0;
  unsigned strayShifterWords = 0;

 private:
  uint16_t Pins(uint32_t offset) { return static_cast<uint16_t>(Stored(offset, 2)); }

  std::unique_ptr<machine::RfModel> rf_;
  bool shifter_;
};

// Registry values the radio layer reads, at their defaults.
inline void SetRadioDefaults(AdapterContext* a) {
  a->CWLimit8 = 1;
  a->InterfaceDebugMode = 1;
  a->VerificationType = 1;
  a->PelkorVersion = 1;
  a->ChargePump = 2;
  a->TXChargePump = 6;
  a->RXChargePump = 0;
  a->CornerChange = 0;
  a->FastFalseAlarm = 1;
  a->CCKFastFalseAlarm = 1;
  a->EVMCheck = 1;
  a->AGCmode = 1;
  a->SamplingPhase = 1;
  a->ChannelSwitch = 1;
  a->WirelessMode = kWirelessModeAuto;
  a->InitialGain = 4;
  a->RateDependentTxPower = 1;
  a->Channel = 1;
  a->BoardType = 2;
}

class RadioTest : public kernel::testing::CheckedEnvironment {
 protected:
  void TearDown() override {
    Release();
    CheckedEnvironment::TearDown();
  }
  void Release() {
    if (function_) kernel::DetachPciFunction(function_.get());
    function_.reset();
    if (adapter_) MpFreeAdapter(adapter_);
    adapter_ = nullptr;
  }
  // For a case table inside one test: a fresh board and environment.
  void Again() {
    TearDown();
    SetUp();
  }

  // A board with the RF chip of `rfType` (its model) on a MAC chip of
  // `revision`; the adapter says `adapterType` (the EEPROM's value).
  RadioFunction& Board(UCHAR rfType, ULONG revision, int adapterType = -1) {
    Release();
    function_ = std::make_unique<RadioFunction>(rfType, revision);
    kernel::AttachPciFunction(function_.get());
    EXPECT_EQ(MpAllocateAdapter(&adapter_), NDIS_STATUS_SUCCESS);
    SetRadioDefaults(adapter_);
    adapter_->IoBase = kIoBase;
    adapter_->RfChipType = static_cast<UCHAR>(adapterType < 0 ? rfType : adapterType);
    adapter_->ChipRevision = revision;
    adapter_->CurrentWirelessMode = kWirelessModeG;
    return *function_;
  }

  AdapterContext* adapter_ = nullptr;
  std::unique_ptr<RadioFunction> function_;
};

}  // namespace hal_testing
