// The configuration space against the PCI rules: what a write of all ones
// and a write of zeros leave in each register (read-only, writable,
// write-one-to-clear, BAR size probing, the power-management registers).
#include "machine/bus/pci_config_space.h"

#include <gtest/gtest.h>

#include <cstring>

namespace machine {
namespace {

constexpr PciIdentity kIdentity = {0x7A5C, 0x6A01, 0x1234, 0x5678, 0x20};
constexpr uint32_t kIoSize = 256;
constexpr uint32_t kMemorySize = 256;

uint32_t ReadField(const PciConfigSpace& c, uint32_t offset, unsigned bytes) {
  uint32_t v = 0;
  EXPECT_EQ(c.Read(offset, &v, bytes), bytes);
  return v;
}

void WriteField(PciConfigSpace& c, uint32_t offset, uint32_t value, unsigned bytes) {
  EXPECT_EQ(c.Write(offset, &value, bytes), bytes);
}

struct FieldCase {
  const char* what;
  uint32_t offset;
  unsigned bytes;
  uint32_t initial;      // after the bus assigned io 0xC300, memory 0xFEB03000, line 11
  uint32_t afterOnes;    // after writing all ones
  uint32_t afterZeros;   // after then writing zeros
};

// Each row: a register, its value as assigned, and what all ones and then
// zeros leave in it.
const FieldCase kFields[] = {
    {"vendor id is read-only", kPciVendorId, 2, 0x7A5C, 0x7A5C, 0x7A5C},
    {"device id is read-only", kPciDeviceId, 2, 0x6A01, 0x6A01, 0x6A01},
    {"command: io, memory, bus master, MWI, parity, SERR writable", kPciCommand, 2, 0x0003,
     0x0157, 0x0000},
    {"status: capability bit stays, error bits are write-one-to-clear", kPciStatus, 2, 0x0010,
     0x0010, 0x0010},
    {"revision is read-only", kPciRevisionId, 1, 0x20, 0x20, 0x20},
    {"class code is read-only (network, other)", kPciClassCode, 3, 0x028000, 0x028000, 0x028000},
    {"cache line size is writable", kPciCacheLineSize, 1, 0x00, 0xFF, 0x00},
    {"latency timer is writable", kPciLatencyTimer, 1, 0x00, 0xFF, 0x00},
    {"header type 0 is read-only", kPciHeaderType, 1, 0x00, 0x00, 0x00},
    {"BAR0 probes the 256-port I/O size", kPciBar0, 4, 0x0000C301, 0xFFFFFF01, 0x00000001},
    {"BAR1 probes the 256-byte memory size", kPciBar1, 4, 0xFEB03000, 0xFFFFFF00, 0x00000000},
    {"BAR2 is not implemented", 0x18, 4, 0, 0, 0},
    {"subsystem vendor id is read-only", kPciSubsystemVendorId, 2, 0x1234, 0x1234, 0x1234},
    {"subsystem id is read-only", kPciSubsystemId, 2, 0x5678, 0x5678, 0x5678},
    {"expansion ROM is not implemented", 0x30, 4, 0, 0, 0},
    {"capabilities pointer is read-only", kPciCapabilitiesPointer, 1, 0x50, 0x50, 0x50},
    {"interrupt line is writable", kPciInterruptLine, 1, 11, 0xFF, 0x00},
    {"interrupt pin A is read-only", kPciInterruptPin, 1, 1, 1, 1},
    {"PM capability id and next pointer are read-only", kPciPmCapability, 2, 0x0001, 0x0001,
     0x0001},
    {"PMC is read-only", kPciPmc, 2, kPciPmcValue, kPciPmcValue, kPciPmcValue},
    {"PMCSR: power state and PME enable writable, PME status W1C", kPciPmcsr, 2, 0x0000, 0x0103,
     0x0000},
};

TEST(PciConfigSpaceTest, RegistersFollowThePciRules) {
  for (const FieldCase& f : kFields) {
    SCOPED_TRACE(f.what);
    PciConfigSpace c(kIdentity, kIoSize, kMemorySize);
    c.Assign(0xC300, 0xFEB03000, 11);
    if (f.offset == kPciCommand) WriteField(c, kPciCommand, 0x0003, 2);
    EXPECT_EQ(ReadField(c, f.offset, f.bytes), f.initial);
    WriteField(c, f.offset, 0xFFFFFFFF, f.bytes);
    EXPECT_EQ(ReadField(c, f.offset, f.bytes), f.afterOnes);
    WriteField(c, f.offset, 0, f.bytes);
    EXPECT_EQ(ReadField(c, f.offset, f.bytes), f.afterZeros);
  }
}

TEST(PciConfigSpaceTest, WriteOneClearsOnlyTheBitsWrittenAsOne) {
  PciConfigSpace c(kIdentity, kIoSize, kMemorySize);
  c.LatchStatus(0xF800);
  EXPECT_EQ(ReadField(c, kPciStatus, 2), 0xF810u);
  WriteField(c, kPciStatus, 0x2800, 2);  // clear bits 11 and 13
  EXPECT_EQ(ReadField(c, kPciStatus, 2), 0xD010u);
  // The driver's read-back-and-write-with-bits-11-15 clears them all.
  WriteField(c, kPciStatus, ReadField(c, kPciStatus, 2) | 0xF800, 2);
  EXPECT_EQ(ReadField(c, kPciStatus, 2), 0x0010u);

  // PME status latches only while PME is enabled, and a one clears it.
  c.SignalPme();
  EXPECT_EQ(ReadField(c, kPciPmcsr + 1, 1), 0x00u);
  WriteField(c, kPciPmcsr + 1, 0x01, 1);
  c.SignalPme();
  EXPECT_EQ(ReadField(c, kPciPmcsr + 1, 1), 0x81u);
  WriteField(c, kPciPmcsr + 1, 0x81, 1);  // clear status, keep enable
  EXPECT_EQ(ReadField(c, kPciPmcsr + 1, 1), 0x01u);
  WriteField(c, kPciPmcsr, 3, 1);
  EXPECT_EQ(c.PowerState(), 3u);
}

TEST(PciConfigSpaceTest, AccessesAreClippedToTheSpace) {
  PciConfigSpace c(kIdentity, kIoSize, kMemorySize);
  uint8_t buffer[64];
  std::memset(buffer, 0xAA, sizeof buffer);
  EXPECT_EQ(c.Read(0xF0, buffer, sizeof buffer), 16u);
  EXPECT_EQ(c.Read(0x100, buffer, 4), 0u);
  EXPECT_EQ(c.Write(0xFE, buffer, 4), 2u);
  // A 64-byte read of the header gives the identity at its offsets.
  ASSERT_EQ(c.Read(0, buffer, 64), 64u);
  EXPECT_EQ(buffer[0x00] | buffer[0x01] << 8, 0x7A5C);
  EXPECT_EQ(buffer[0x08], 0x20);
  EXPECT_EQ(buffer[0x2E] | buffer[0x2F] << 8, 0x5678);
}

}  // namespace
}  // namespace machine
