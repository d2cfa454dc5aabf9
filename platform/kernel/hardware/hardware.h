// The boundary between the kernel environment and the simulated machine.
//
// The kernel environment reaches a card only through the PciFunction the
// machine hands it: configuration space, the I/O window and the memory
// window. The machine reaches the host only through what the kernel gives
// the function when it attaches it: physical memory for bus-master DMA and
// the function's interrupt line.
#pragma once

#include <cstdint>

namespace kernel {

// Host memory as a bus master sees it. The kernel hands out shared memory
// with 32-bit physical addresses; a device reads and writes it here.
class PhysicalMemory {
 public:
  virtual ~PhysicalMemory() = default;
  // False (and nothing transferred) when any byte of the range lies outside
  // memory the kernel has handed out.
  [[nodiscard]] virtual bool Read(uint32_t address, void* buffer, uint32_t length) = 0;
  [[nodiscard]] virtual bool Write(uint32_t address, const void* buffer, uint32_t length) = 0;
};

// A level-sensitive, shareable interrupt line driven by one function.
class InterruptLine {
 public:
  virtual ~InterruptLine() = default;
  virtual void Set(bool asserted) = 0;
};

// The resources the bus assigned to a function (what the resource list of
// the initialise handler reports).
struct PciResources {
  uint32_t IoBase = 0;          // first port of the I/O window
  uint32_t IoLength = 0;        // ports in the I/O window
  uint32_t MemoryBase = 0;      // physical address of the memory window
  uint32_t MemoryLength = 0;    // bytes in the memory window
  uint32_t InterruptLevel = 0;  // the line's level and vector
};

// One PCI function of the machine as the kernel environment reaches it.
// Port numbers are absolute (IoBase + offset); widths are 1, 2 or 4 bytes.
class PciFunction {
 public:
  virtual ~PciFunction() = default;

  // Configuration space, 256 bytes. Return the bytes transferred (a short
  // transfer is a fault the machine can inject).
  virtual uint32_t ReadConfig(uint32_t offset, void* buffer, uint32_t length) = 0;
  virtual uint32_t WriteConfig(uint32_t offset, const void* buffer, uint32_t length) = 0;

  virtual uint32_t ReadPort(uint32_t port, unsigned width) = 0;
  virtual void WritePort(uint32_t port, uint32_t value, unsigned width) = 0;

  // The memory window, by offset from MemoryBase.
  virtual uint32_t ReadMemory(uint32_t offset, unsigned width) = 0;
  virtual void WriteMemory(uint32_t offset, uint32_t value, unsigned width) = 0;

  virtual PciResources Resources() const = 0;

  // Called by the kernel when it takes the function into use, and with
  // nullptrs when it lets go of it.
  virtual void Attach(PhysicalMemory* memory, InterruptLine* line) = 0;
};

}  // namespace kernel
