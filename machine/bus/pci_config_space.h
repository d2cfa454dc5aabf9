// The 256-byte PCI configuration space of one function (a type-0 header
// with the power-management capability at 0x50), with the access rules of
// the PCI specifications: read-only fields stay as they are, the status
// error bits and the PME status are write-one-to-clear, and the BARs decode
// only the bits above their size, so writing all ones and reading back
// gives the size mask.
#pragma once

#include <array>
#include <cstdint>

namespace machine {

// Header offsets.
constexpr uint32_t kPciVendorId = 0x00;         // 16 bits
constexpr uint32_t kPciDeviceId = 0x02;         // 16 bits
constexpr uint32_t kPciCommand = 0x04;          // 16 bits
constexpr uint32_t kPciStatus = 0x06;           // 16 bits
constexpr uint32_t kPciRevisionId = 0x08;
constexpr uint32_t kPciClassCode = 0x09;        // 3 bytes: interface, subclass, class
constexpr uint32_t kPciCacheLineSize = 0x0C;
constexpr uint32_t kPciLatencyTimer = 0x0D;
constexpr uint32_t kPciHeaderType = 0x0E;
constexpr uint32_t kPciBar0 = 0x10;             // the I/O window
constexpr uint32_t kPciBar1 = 0x14;             // the memory window
constexpr uint32_t kPciSubsystemVendorId = 0x2C;
constexpr uint32_t kPciSubsystemId = 0x2E;
constexpr uint32_t kPciCapabilitiesPointer = 0x34;
constexpr uint32_t kPciInterruptLine = 0x3C;
constexpr uint32_t kPciInterruptPin = 0x3D;
constexpr uint32_t kPciPmCapability = 0x50;     // capability id 1, next pointer
constexpr uint32_t kPciPmc = 0x52;              // power-management capabilities
constexpr uint32_t kPciPmcsr = 0x54;            // control and status, 16 bits

constexpr uint32_t kPciConfigSize = 256;

// Command register bits the function implements.
constexpr uint16_t kPciCommandIoSpace = 1u << 0;
constexpr uint16_t kPciCommandMemorySpace = 1u << 1;
constexpr uint16_t kPciCommandBusMaster = 1u << 2;
constexpr uint16_t kPciCommandMwi = 1u << 4;
constexpr uint16_t kPciCommandParityResponse = 1u << 6;
constexpr uint16_t kPciCommandSerr = 1u << 8;
constexpr uint16_t kPciCommandWritable = kPciCommandIoSpace | kPciCommandMemorySpace |
    kPciCommandBusMaster | kPciCommandMwi | kPciCommandParityResponse | kPciCommandSerr;

// Status register.
constexpr uint16_t kPciStatusCapabilities = 1u << 4;  // read-only, set
constexpr uint16_t kPciStatusErrorBits = 0xF800;      // bits 11-15, write one to clear

// Power management.
constexpr uint8_t kPciCapabilityIdPm = 0x01;
// Version 2 (PCI PM 1.1), D1 and D2 supported, PME from D0 to D3hot.
constexpr uint16_t kPciPmcValue = 0x0002 | (1u << 9) | (1u << 10) | (0xFu << 11);
constexpr uint16_t kPmcsrPowerStateMask = 0x0003;     // D0..D3
constexpr uint16_t kPmcsrPmeEnable = 1u << 8;
constexpr uint16_t kPmcsrPmeStatus = 1u << 15;        // write one to clear

// Class code: network controller, other (the class 802.11 adapters report).
constexpr uint32_t kPciClassNetworkOther = 0x028000;

constexpr uint8_t kPciInterruptPinA = 1;

struct PciIdentity {
  uint16_t vendorId = 0;
  uint16_t deviceId = 0;
  uint16_t subsystemVendorId = 0;
  uint16_t subsystemId = 0;
  uint8_t revision = 0;
};

class PciConfigSpace {
 public:
  // ioSize and memorySize are the window sizes of BAR0 and BAR1: powers of
  // two, at least 4 (I/O) and 16 (memory) bytes.
  PciConfigSpace(const PciIdentity& identity, uint32_t ioSize, uint32_t memorySize);

  // Byte-wise access clipped to the 256 bytes; return the bytes transferred.
  uint32_t Read(uint32_t offset, void* buffer, uint32_t length) const;
  uint32_t Write(uint32_t offset, const void* buffer, uint32_t length);

  // What the bus programs when it assigns the resources: the BARs, the
  // interrupt line register, and I/O and memory decoding switched on.
  void Assign(uint32_t ioBase, uint32_t memoryBase, uint8_t interruptLine);

  // Device side: latch error bits of the status register (bits 11-15), or
  // the PME status (only when PME is enabled).
  void LatchStatus(uint16_t errorBits);
  void SignalPme();

  uint8_t Byte(uint32_t offset) const { return bytes_[offset & 0xFF]; }
  uint16_t Word(uint32_t offset) const;
  uint32_t Dword(uint32_t offset) const;
  uint16_t Command() const { return Word(kPciCommand); }
  unsigned PowerState() const { return Word(kPciPmcsr) & kPmcsrPowerStateMask; }

 private:
  void Set(uint32_t offset, uint32_t value, unsigned bytes);
  void Writable(uint32_t offset, uint32_t mask, unsigned bytes);
  void WriteOneToClear(uint32_t offset, uint32_t mask, unsigned bytes);

  std::array<uint8_t, kPciConfigSize> bytes_{};
  std::array<uint8_t, kPciConfigSize> writable_{};  // bits a write sets
  std::array<uint8_t, kPciConfigSize> w1c_{};       // bits a written one clears
};

}  // namespace machine
