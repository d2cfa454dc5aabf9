// The configuration space's fixed header, its write masks and the
// byte-wise read and write rules.
#include "machine/bus/pci_config_space.h"

#include <algorithm>
#include <cstring>

namespace machine {

// Three parallel byte arrays hold the value, the writable bits and the write-one-to-clear bits of
// each offset. The constructor fills them, and Write then applies both masks to whatever comes in
// from outside. Assign, LatchStatus and SignalPme change values through Set, which ignores the
// masks, so they do their own masking.
PciConfigSpace::PciConfigSpace(const PciIdentity& identity, uint32_t ioSize,
                               uint32_t memorySize) {
  Set(kPciVendorId, identity.vendorId, 2);
  Set(kPciDeviceId, identity.deviceId, 2);
  Set(kPciStatus, kPciStatusCapabilities, 2);
  Set(kPciRevisionId, identity.revision, 1);
  Set(kPciClassCode, kPciClassNetworkOther, 3);
  Set(kPciSubsystemVendorId, identity.subsystemVendorId, 2);
  Set(kPciSubsystemId, identity.subsystemId, 2);
  Set(kPciCapabilitiesPointer, kPciPmCapability, 1);
  Set(kPciInterruptPin, kPciInterruptPinA, 1);
  Set(kPciPmCapability, kPciCapabilityIdPm, 1);  // next pointer 0: the last one
  Set(kPciPmc, kPciPmcValue, 2);

  // BAR0: I/O space indicator in bit 0, address bits above the size.
  Set(kPciBar0, 0x1, 4);
  // For a 256-byte window the mask is 0xFFFFFF00, so writing all ones reads back 0xFFFFFF01 with
  // the indicator bit intact.
  Writable(kPciBar0, ~(ioSize - 1) & ~0x3u, 4);
  // BAR1: 32-bit non-prefetchable memory, address bits above the size.
  Writable(kPciBar1, ~(memorySize - 1) & ~0xFu, 4);

  Writable(kPciCommand, kPciCommandWritable, 2);
  WriteOneToClear(kPciStatus, kPciStatusErrorBits, 2);
  Writable(kPciCacheLineSize, 0xFF, 1);
  Writable(kPciLatencyTimer, 0xFF, 1);
  Writable(kPciInterruptLine, 0xFF, 1);
  Writable(kPciPmcsr, kPmcsrPowerStateMask | kPmcsrPmeEnable, 2);
  // PMCSR uses both masks on separate bits: in its high byte bit 0 is writable and bit 7 clears on
  // a one.
  WriteOneToClear(kPciPmcsr, kPmcsrPmeStatus, 2);
}

// Stores the low byte first, the order in which Word and Dword reassemble it.
void PciConfigSpace::Set(uint32_t offset, uint32_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) bytes_[offset + i] = uint8_t(value >> (8 * i));
}

// Replaces the mask of these bytes rather than adding to it, so one call must carry all the
// writable bits of a field.
void PciConfigSpace::Writable(uint32_t offset, uint32_t mask, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) writable_[offset + i] = uint8_t(mask >> (8 * i));
}

void PciConfigSpace::WriteOneToClear(uint32_t offset, uint32_t mask, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) w1c_[offset + i] = uint8_t(mask >> (8 * i));
}

uint32_t PciConfigSpace::Read(uint32_t offset, void* buffer, uint32_t length) const {
  if (offset >= kPciConfigSize) return 0;
  // Cannot wrap below zero, as the offset was checked first. Reading 8 bytes at 0xFC transfers 4.
  uint32_t n = std::min(length, kPciConfigSize - offset);
  std::memcpy(buffer, bytes_.data() + offset, n);
  return n;
}

uint32_t PciConfigSpace::Write(uint32_t offset, const void* buffer, uint32_t length) {
  if (offset >= kPciConfigSize) return 0;
  uint32_t n = std::min(length, kPciConfigSize - offset);
  const auto* in = static_cast<const uint8_t*>(buffer);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t& b = bytes_[offset + i];
    const uint8_t w = writable_[offset + i];
    // Bits outside the writable mask keep their old value.
    b = uint8_t((b & ~w) | (in[i] & w));
    // A status high byte of 0x90 written with 0x80 becomes 0x10; writing zeros clears nothing.
    b = uint8_t(b & ~(in[i] & w1c_[offset + i]));
  }
  return n;
}

void PciConfigSpace::Assign(uint32_t ioBase, uint32_t memoryBase, uint8_t interruptLine) {
  // The indicator bit is put back because Set overwrites the whole register.
  Set(kPciBar0, (ioBase & ~0x3u) | 0x1, 4);
  Set(kPciBar1, memoryBase & ~0xFu, 4);
  Set(kPciInterruptLine, interruptLine, 1);
  // Command bits that were already on, such as bus mastering, stay on.
  Set(kPciCommand, Command() | kPciCommandIoSpace | kPciCommandMemorySpace, 2);
}

void PciConfigSpace::LatchStatus(uint16_t errorBits) {
  // The mask keeps callers from altering the read-only status bits; errors latched earlier remain.
  Set(kPciStatus, Word(kPciStatus) | (errorBits & kPciStatusErrorBits), 2);
}

void PciConfigSpace::SignalPme() {
  // With PME disabled the event is lost, not held until it is enabled.
  if (Word(kPciPmcsr) & kPmcsrPmeEnable) Set(kPciPmcsr, Word(kPciPmcsr) | kPmcsrPmeStatus, 2);
}

// Offsets wrap within the 256 bytes: 0xFF takes its high byte from offset 0.
uint16_t PciConfigSpace::Word(uint32_t offset) const {
  return uint16_t(bytes_[offset & 0xFF] | bytes_[(offset + 1) & 0xFF] << 8);
}

uint32_t PciConfigSpace::Dword(uint32_t offset) const {
  return uint32_t(Word(offset)) | uint32_t(Word(offset + 2)) << 16;
}

}  // namespace machine
