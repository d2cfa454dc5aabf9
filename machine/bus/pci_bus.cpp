// Slots of the PCI bus and the resource plan per slot.
#include "machine/bus/pci_bus.h"

namespace machine {

// Resources follow from the slot number and the card's window sizes alone; slot 3 gets I/O 0xC300,
// memory 0xFEB03000 and level 9. Plug refuses a card before changing anything, then assigns its
// resources and takes ownership.
kernel::PciResources PciBus::PlanFor(unsigned slot, const PciDevice& device) {
  kernel::PciResources r;
  r.IoBase = kIoBase + slot * kIoStride;
  r.IoLength = device.IoWindowSize();
  r.MemoryBase = kMemoryBase + slot * kMemoryStride;
  r.MemoryLength = device.MemoryWindowSize();
  // Slots 0 and 4 share level 11.
  r.InterruptLevel = kInterruptLevels[slot % kInterruptLevels.size()];
  return r;
}

std::string PciBus::Plug(unsigned slot, std::unique_ptr<PciDevice> device) {
  if (slot >= kSlots) return "slot " + std::to_string(slot) + " is not on the bus (0-31)";
  if (slots_[slot]) return "slot " + std::to_string(slot) + " already holds a card";
  if (device->IoWindowSize() > kIoStride || device->MemoryWindowSize() > kMemoryStride)
    return "the card's windows do not fit a slot";
  // Done before the move below, which leaves device null.
  device->AssignResources(PlanFor(slot, *device));
  slots_[slot] = std::move(device);
  return {};
}

// The bus keeps ownership; null means an empty or out-of-range slot.
PciDevice* PciBus::At(unsigned slot) const {
  return slot < kSlots ? slots_[slot].get() : nullptr;
}

std::vector<unsigned> PciBus::Slots() const {
  std::vector<unsigned> slots;
  for (unsigned s = 0; s < kSlots; ++s)
    if (slots_[s]) slots.push_back(s);
  return slots;
}

// An empty or out-of-range slot is ignored.
void PciBus::SurpriseRemove(unsigned slot) {
  if (PciDevice* device = At(slot)) device->SurpriseRemove();
}

}  // namespace machine
