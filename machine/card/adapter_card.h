// The adapter card as one PCI function: its configuration space, the chip
// behind the I/O window and the memory window (both decode the chip's
// register offsets), the interrupt line the chip drives, surprise removal
// and the faults a test can inject. Accesses from several kernel threads
// are serialised as the bus serialises them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "machine/baseband/baseband.h"
#include "machine/chip/chip_model.h"
#include "machine/eeprom/serial_eeprom.h"
#include "machine/bus/pci_bus.h"
#include "machine/bus/pci_config_space.h"
#include "machine/rf/rf_model.h"
#include "machine/chip/trace.h"

namespace machine {

struct AdapterCardConfig {
  PciIdentity identity;
  ChipStraps straps;              // eeprom93C56 follows the part below
  EepromPart eepromPart = EepromPart::k93C46;
  std::vector<uint16_t> eepromImage;  // the part's words; empty: blank part
};

class AdapterCard : public PciDevice {
 public:
  static constexpr uint32_t kIoWindowSize = 256;
  static constexpr uint32_t kMemoryWindowSize = 256;

  explicit AdapterCard(const AdapterCardConfig& config);
  // Why the EEPROM image was refused (it does not fit the part); empty
  // when it was loaded. A refused image leaves the part blank.
  [[nodiscard]] std::string LoadError() const { return loadError_; }

  // kernel::PciFunction
  uint32_t ReadConfig(uint32_t offset, void* buffer, uint32_t length) override;
  uint32_t WriteConfig(uint32_t offset, const void* buffer, uint32_t length) override;
  uint32_t ReadPort(uint32_t port, unsigned width) override;
  void WritePort(uint32_t port, uint32_t value, unsigned width) override;
  uint32_t ReadMemory(uint32_t offset, unsigned width) override;
  void WriteMemory(uint32_t offset, uint32_t value, unsigned width) override;
  kernel::PciResources Resources() const override;
  void Attach(kernel::PhysicalMemory* memory, kernel::InterruptLine* line) override;

  // PciDevice
  uint32_t IoWindowSize() const override { return kIoWindowSize; }
  uint32_t MemoryWindowSize() const override { return kMemoryWindowSize; }
  void AssignResources(const kernel::PciResources& resources) override;
  void SurpriseRemove() override;

  // Fault injection: the next `times` configuration reads (every one when
  // times is 0) transfer at most `bytes` bytes.
  void InjectShortConfigRead(uint32_t bytes, unsigned times = 1);

  // The chip's own activity raises interrupt status bits.
  void RaiseInterrupt(uint16_t bits);
  // The function is in D1, D2 or D3 (the power state its PMCSR holds).
  bool InLowPower() const;
  // The wake logic found a wake event: the PME status is set when PME is
  // enabled. PmeSignals counts every event, enabled or not.
  void SignalPme();
  unsigned PmeSignals() const { return pmeSignals_; }

  bool Removed() const { return removed_; }
  ChipModel& Chip() { return chip_; }
  PciConfigSpace& Config() { return config_; }
  Trace& GetTrace() { return trace_; }
  SerialEeprom& Eeprom() { return eeprom_; }
  machine::Baseband& BasebandPart() { return baseband_; }
  // The RF chip the EEPROM image's word 6 names; nullptr without an image
  // or for a value that names no RF chip.
  RfModel* Rf() { return rf_.get(); }
  kernel::PhysicalMemory* Memory() const { return memory_; }

 private:
  // Checks the access and gives the chip offset, or false when the card
  // answers all ones (gone, outside the window, decoding off, bad width).
  bool Route(uint32_t offset, uint32_t windowSize, uint16_t decodeBit, unsigned width,
             uint32_t value, bool write);
  uint32_t ReadWindow(uint32_t offset, uint32_t windowSize, uint16_t decodeBit, unsigned width);
  void WriteWindow(uint32_t offset, uint32_t windowSize, uint16_t decodeBit, uint32_t value,
                   unsigned width);
  void DeliverInterruptLevel();

  class EepromWiring : public EepromPins {
   public:
    explicit EepromWiring(SerialEeprom& part) : part_(part) {}
    void SetPins(bool chipSelect, bool clock, bool dataIn) override {
      part_.SetPins(chipSelect, clock, dataIn);
    }
    bool DataOut() const override { return part_.DataOut(); }

   private:
    SerialEeprom& part_;
  };

  Trace trace_;
  SerialEeprom eeprom_;
  EepromWiring eepromWiring_{eeprom_};
  std::string loadError_;
  mutable std::mutex mutex_;  // one bus transaction at a time
  PciConfigSpace config_;
  ChipModel chip_;
  machine::Baseband baseband_;
  std::unique_ptr<RfModel> rf_;
  kernel::PciResources resources_;
  std::atomic<bool> removed_{false};
  std::atomic<unsigned> pmeSignals_{0};
  std::atomic<bool> level_{false};  // the chip's level, not yet delivered maybe
  std::recursive_mutex lineMutex_;  // the line may run the ISR synchronously
  bool deliveredLevel_ = false;
  kernel::InterruptLine* line_ = nullptr;
  kernel::PhysicalMemory* memory_ = nullptr;
  uint32_t shortReadBytes_ = 0;
  unsigned shortReadsLeft_ = 0;
  bool shortReadsForever_ = false;
};

}  // namespace machine
