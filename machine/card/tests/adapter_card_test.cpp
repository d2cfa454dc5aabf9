// The card on the bus: resources assigned per slot and seen in the
// configuration space, the interrupt line following status & mask, port
// and memory windows decoding the chip, surprise removal answering all
// ones, and the injected short configuration read.
#include "machine/card/adapter_card.h"

#include <gtest/gtest.h>

#include <cstring>

#include "machine/chip/chip_registers.h"
#include "machine/bus/pci_bus.h"

namespace machine {
namespace {

using namespace chip;

// Drives a real card through a real bus and checks what software on the other side would see. The
// Bus fixture plugs one card into slot 2, and the tests then reach it by configuration, port and
// memory accesses. RecordingLine keeps each level it is given in order, so a missing, repeated or
// swapped interrupt change shows up as a different list. The trace counters tell apart refusals
// that all read as the same all ones.
struct RecordingLine : kernel::InterruptLine {
  void Set(bool asserted) override { levels.push_back(asserted); }
  std::vector<bool> levels;
};

// A card in slot 2 with its port base at hand. The bus owns the card, and card is a plain pointer
// for the tests, to be used while the bus lives.
struct Bus {
  Bus() {
    AdapterCardConfig config;
    config.identity = {0x7A5C, 0x6A01, 0x7A5C, 0x6A01, 0x20};
    auto owned = std::make_unique<AdapterCard>(config);
    card = owned.get();
    EXPECT_EQ(bus.Plug(kSlot, std::move(owned)), "");
    // Read after Plug, since the bus assigns the resources while plugging.
    io = card->Resources().IoBase;
  }
  static constexpr unsigned kSlot = 2;
  PciBus bus;
  AdapterCard* card;
  uint32_t io;
};

// Insists on a full four-byte transfer, so it does not suit a card with short reads injected.
uint32_t ConfigDword(AdapterCard& card, uint32_t offset) {
  uint32_t v = 0;
  EXPECT_EQ(card.ReadConfig(offset, &v, 4), 4u);
  return v;
}

TEST(AdapterCardTest, BusAssignsResourcesPerSlot) {
  Bus b;
  const kernel::PciResources r = b.card->Resources();
  EXPECT_EQ(r.IoBase, PciBus::kIoBase + 2 * PciBus::kIoStride);
  EXPECT_EQ(r.IoLength, 256u);
  EXPECT_EQ(r.MemoryBase, PciBus::kMemoryBase + 2 * PciBus::kMemoryStride);
  EXPECT_LE(r.MemoryLength, 1024u);
  EXPECT_GE(r.MemoryLength, 37u);
  EXPECT_EQ(r.InterruptLevel, PciBus::kInterruptLevels[2]);
  // Bit 0 of a base address register marks I/O space, hence the 1 added to the port base; the
  // memory base reads back unchanged.
  EXPECT_EQ(ConfigDword(*b.card, kPciBar0), r.IoBase | 1);
  EXPECT_EQ(ConfigDword(*b.card, kPciBar1), r.MemoryBase);
  // The dword also holds the interrupt pin in its second byte, so the mask keeps the line number
  // alone.
  EXPECT_EQ(ConfigDword(*b.card, kPciInterruptLine) & 0xFF, r.InterruptLevel);
  EXPECT_EQ(b.bus.Slots(), std::vector<unsigned>{2});

  auto second = std::make_unique<AdapterCard>(AdapterCardConfig{});
  // Plug answers with a non-empty text when it refuses: here slot 2 is taken, and below 32 lies
  // past the last slot, 31.
  EXPECT_NE(b.bus.Plug(2, std::move(second)), "");
  EXPECT_NE(b.bus.Plug(32, std::make_unique<AdapterCard>(AdapterCardConfig{})), "");
}

TEST(AdapterCardTest, PortsAndMemoryReachTheSameRegisters) {
  Bus b;
  b.card->WritePort(b.io + kRegMulticastHash0, 0xCAFEF00D, 4);
  EXPECT_EQ(b.card->ReadMemory(kRegMulticastHash0, 4), 0xCAFEF00Du);
  b.card->WriteMemory(kRegNetworkType, 4, 1);
  EXPECT_EQ(b.card->ReadPort(b.io + kRegNetworkType, 1), 4u);
  // Below and beyond the window, and with I/O decoding switched off, the
  // card does not answer.
  EXPECT_EQ(b.card->ReadPort(b.io - 1, 1), 0xFFu);
  // Starts inside the window but runs past it: 2 bytes remain at 0xFE and 4 are asked for.
  EXPECT_EQ(b.card->ReadPort(b.io + 0xFE, 4), 0xFFFFFFFFu);
  const uint16_t memoryOnly = kPciCommandMemorySpace;
  // Writing the memory bit alone clears the I/O bit. Ports go silent while the same register still
  // reads 4 through memory.
  EXPECT_EQ(b.card->WriteConfig(kPciCommand, &memoryOnly, 2), 2u);
  EXPECT_EQ(b.card->ReadPort(b.io + kRegNetworkType, 1), 0xFFu);
  EXPECT_EQ(b.card->ReadMemory(kRegNetworkType, 1), 4u);
  // The port below the base and the one crossing the end count here; the read with I/O decoding
  // off is counted separately.
  EXPECT_EQ(b.card->GetTrace().Count(TraceKind::kOutsideWindow), 2u);
  EXPECT_EQ(b.card->GetTrace().Count(TraceKind::kDecodeDisabled), 1u);
}

TEST(AdapterCardTest, InterruptLineFollowsStatusAndMask) {
  Bus b;
  RecordingLine line;
  b.card->Attach(nullptr, &line);
  // Attaching reports the current level at once, which gives the first entry of the list checked
  // below.
  EXPECT_EQ(line.levels, std::vector<bool>{false});
  b.card->RaiseInterrupt(0x0400);                          // beacon, still masked
  b.card->WritePort(b.io + kRegInterruptMask, 0x4FEF, 2);  // unmask: asserted
  b.card->WritePort(b.io + kRegInterruptMask, 0, 2);       // mask: released
  b.card->WritePort(b.io + kRegInterruptMask, 0x4FEF, 2);  // asserted again
  b.card->WritePort(b.io + kRegInterruptStatus, 0x0400, 2);  // acknowledged
  b.card->RaiseInterrupt(0x1000);                          // outside the mask
  // 0x4FEF includes 0x0400 but not 0x1000. The status bit outlives the masking, so unmasking
  // asserts the line again without a new event, while the masked raises at the start and end add
  // no entry.
  EXPECT_EQ(line.levels, (std::vector<bool>{false, true, false, true, false}));
  b.card->Attach(nullptr, nullptr);
  b.card->RaiseInterrupt(0x0001);  // nobody attached: nothing delivered
  EXPECT_EQ(line.levels.size(), 5u);
}

TEST(AdapterCardTest, SurpriseRemovalAnswersAllOnes) {
  Bus b;
  RecordingLine line;
  b.card->Attach(nullptr, &line);
  b.card->WritePort(b.io + kRegInterruptMask, 0x4FEF, 2);
  // Bit 0 is inside the mask, so the line is asserted before the removal and its release can be
  // observed.
  b.card->RaiseInterrupt(0x0001);
  b.bus.SurpriseRemove(Bus::kSlot);
  EXPECT_TRUE(b.card->Removed());
  EXPECT_EQ(line.levels.back(), false);  // a card that is gone drives nothing

  const struct {
    unsigned width;
    uint32_t allOnes;
  } widths[] = {{1, 0xFF}, {2, 0xFFFF}, {4, 0xFFFFFFFF}};
  for (const auto& w : widths) {
    SCOPED_TRACE(w.width);
    EXPECT_EQ(b.card->ReadPort(b.io + kRegInterruptStatus, w.width), w.allOnes);
    EXPECT_EQ(b.card->ReadPort(b.io + kRegNetworkType, w.width), w.allOnes);
    EXPECT_EQ(b.card->ReadMemory(kRegMacAddress0, w.width), w.allOnes);
  }
  b.card->WritePort(b.io + kRegNetworkType, 0, 1);  // dropped
  b.card->RaiseInterrupt(0x0002);
  // New activity on a removed card must not assert the line again.
  EXPECT_EQ(line.levels.back(), false);

  uint8_t header[64];
  // The read reports its full length, so a caller recognises the missing card by the bytes and not
  // by the count.
  EXPECT_EQ(b.card->ReadConfig(0, header, sizeof header), 64u);
  for (uint8_t byte : header) EXPECT_EQ(byte, 0xFF);
}

TEST(AdapterCardTest, ShortConfigurationReadIsInjectable) {
  Bus b;
  uint8_t header[64];
  b.card->InjectShortConfigRead(32, 1);
  std::memset(header, 0, sizeof header);
  EXPECT_EQ(b.card->ReadConfig(0, header, sizeof header), 32u);
  // The low byte of vendor id 0x7A5C comes first.
  EXPECT_EQ(header[0], 0x5C);
  EXPECT_EQ(header[32], 0);  // nothing beyond the bytes transferred
  EXPECT_EQ(b.card->ReadConfig(0, header, sizeof header), 64u);  // once only
  // A times value of 0 means no countdown, and 0 bytes makes each read transfer nothing.
  b.card->InjectShortConfigRead(0, 0);                             // every read
  EXPECT_EQ(b.card->ReadConfig(0, header, 4), 0u);
  EXPECT_EQ(b.card->ReadConfig(0x2C, header, 4), 0u);
  // One read cut to 32 bytes plus two cut to 0; the full read between them is not counted.
  EXPECT_EQ(b.card->GetTrace().Count(TraceKind::kShortConfigRead), 3u);
}

TEST(AdapterCardTest, RegistersReachedInLowPowerStatesAreTraced) {
  Bus b;
  const uint8_t d3 = 3;
  EXPECT_EQ(b.card->WriteConfig(kPciPmcsr, &d3, 1), 1u);
  // The write is traced yet still takes effect: the value 8 is read back once the card is in D0
  // again.
  b.card->WritePort(b.io + kRegNetworkType, 8, 1);
  EXPECT_EQ(b.card->GetTrace().Count(TraceKind::kLowPowerAccess), 1u);
  const uint8_t d0 = 0;
  EXPECT_EQ(b.card->WriteConfig(kPciPmcsr, &d0, 1), 1u);
  EXPECT_EQ(b.card->ReadPort(b.io + kRegNetworkType, 1), 8u);
  // Still one, because the read in D0 adds no record.
  EXPECT_EQ(b.card->GetTrace().Count(TraceKind::kLowPowerAccess), 1u);
}

}  // namespace
}  // namespace machine
