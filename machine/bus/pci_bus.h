// The machine's PCI bus: 32 slots on bus 0, each holding at most one
// function. Plugging a function in assigns its resources, as the firmware
// does at boot: an I/O window, a memory window and an interrupt level,
// each from a fixed plan per slot so that a machine comes up the same way
// every time. The bus can also take a card away (surprise removal).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/hardware/hardware.h"

namespace machine {

// A function the bus can hold: the kernel's view plus what the bus needs
// to assign resources and remove it.
class PciDevice : public kernel::PciFunction {
 public:
  virtual uint32_t IoWindowSize() const = 0;      // a power of two, at most 256
  virtual uint32_t MemoryWindowSize() const = 0;  // a power of two, at most 4 KiB
  virtual void AssignResources(const kernel::PciResources& resources) = 0;
  virtual void SurpriseRemove() = 0;
};

class PciBus {
 public:
  static constexpr unsigned kSlots = 32;
  // Slot s decodes I/O from kIoBase + s * kIoStride and memory from
  // kMemoryBase + s * kMemoryStride; its interrupt pin A is routed to
  // kInterruptLevels[s % 4] (four shared lines, as a chipset routes them).
  static constexpr uint32_t kIoBase = 0xC000;
  static constexpr uint32_t kIoStride = 0x100;
  static constexpr uint32_t kMemoryBase = 0xFEB00000;
  static constexpr uint32_t kMemoryStride = 0x1000;
  static constexpr std::array<uint32_t, 4> kInterruptLevels = {11, 10, 5, 9};

  // Puts the device into the slot and assigns its resources. Empty on
  // success, else why not (slot out of range or taken, window too large).
  [[nodiscard]] std::string Plug(unsigned slot, std::unique_ptr<PciDevice> device);

  PciDevice* At(unsigned slot) const;
  // The occupied slots in slot order.
  std::vector<unsigned> Slots() const;

  // The card in the slot is gone; it stays in the slot answering all ones.
  void SurpriseRemove(unsigned slot);

  static kernel::PciResources PlanFor(unsigned slot, const PciDevice& device);

 private:
  std::array<std::unique_ptr<PciDevice>, kSlots> slots_;
};

}  // namespace machine
