// The initialise and halt handlers on a simulated card. The default card
// comes up with the chip programmed (station address, receive
// configuration, key table, interrupt mask) and the radio on, the periodic
// timers armed as the settings say, and the halt leaves nothing behind.
// Each step that can fail fails in turn with its status and exactly its
// error-log entry, and gives back everything it had. The settings the
// initialisation adjusts (wireless mode, authentication, LEDs, wake-on-LAN
// under NDIS 5.0) and the medium check come last.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/core/references.h"
#include "driver/miniport/core/shared_memory.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "machine/card/adapter_card.h"
#include "machine/chip/chip_registers.h"
#include "machine/eeprom/default_image.h"
#include "machine/system/machine_description.h"
#include "platform/kernel/memory/dma_control.h"
#include "platform/kernel/hardware/interrupt_host.h"
#include "platform/kernel/memory/memory_faults.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/timers/timer_host.h"

// The NIC start as the driver calls it: the real one, or a failure with the
// hardware-failure entry a failed start writes.
extern "C" NDIS_STATUS __real__Z10MpStartNicP14AdapterContext(AdapterContext* Adapter);
namespace {
bool gFailNicStart = false;
constexpr NDIS_STATUS kNicStartFailure = NDIS_STATUS_FAILURE;
}  // namespace
extern "C" NDIS_STATUS __wrap__Z10MpStartNicP14AdapterContext(AdapterContext* Adapter) {
  if (!gFailNicStart) return __real__Z10MpStartNicP14AdapterContext(Adapter);
  NdisWriteErrorLogEntry(Adapter->MiniportHandle, NDIS_ERROR_CODE_HARDWARE_FAILURE, 1, 0x502u);
  return kNicStartFailure;
}

namespace {

namespace chip = machine::chip;
using kernel::Clock;

// A card that misbehaves in one way: the command word's write is not
// taken, its bus-master bit does not stick, or the byte at I/O 0x09 reads
// back wrong for a number of reads.
class FaultyCard : public miniport_testing::ForwardingCard {
 public:
  enum class Fault { kCommandWriteFails, kBusMasterStuck, kIoPathReadsWrong };
  FaultyCard(machine::AdapterCard& card, Fault fault, unsigned wrongReads = 0)
      : ForwardingCard(card), fault_(fault), wrongReads_(wrongReads) {}

  uint32_t WriteConfig(uint32_t offset, const void* buffer, uint32_t length) override {
    if (offset != machine::kPciCommand || fault_ == Fault::kIoPathReadsWrong) {
      return Card().WriteConfig(offset, buffer, length);
    }
    if (fault_ == Fault::kCommandWriteFails) return 0;
    uint16_t command = 0;
    std::memcpy(&command, buffer, sizeof command < length ? sizeof command : length);
    command = static_cast<uint16_t>(command & ~machine::kPciCommandBusMaster);
    return Card().WriteConfig(offset, &command, length);
  }
  uint32_t ReadPort(uint32_t port, unsigned width) override {
    const uint32_t value = Card().ReadPort(port, width);
    if (fault_ == Fault::kIoPathReadsWrong && port == Card().Resources().IoBase + 0x09 &&
        width == 1 && wrongReads_ > 0) {
      --wrongReads_;
      return value ^ 1;
    }
    return value;
  }

 private:
  Fault fault_;
  unsigned wrongReads_;
};

class InitializeTest : public miniport_testing::StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    baselineShared_ = kernel::LiveSharedBlocks();
  }

  // The memory faults, DMA policy, interrupt faults and the NIC start's
  // failure these tests inject besides the resource faults.
  void ClearTestFaults() override {
    kernel::ClearMemoryFaults();
    kernel::ResetDma();
    kernel::ResetInterrupts();
    gFailNicStart = false;
  }

  std::vector<kernel::ErrorLogRecord> Entries() const {
    std::vector<kernel::ErrorLogRecord> mine;
    for (const auto& r : kernel::ErrorLog()) {
      if (r.Adapter == miniport_) mine.push_back(r);
    }
    return mine;
  }

  // Nothing the adapter had is still held: memory, shared blocks, port
  // range, memory window, map registers, timers and the interrupt line.
  void ExpectNothingLeft(const std::string& why) {
    for (const kernel::Allocation& a : kernel::LiveAllocations()) {
      EXPECT_NE(a.Tag, kAdapterPoolTag) << why << ": " << a.Length << " bytes of 6A01 left";
      EXPECT_NE(a.Tag, kRfdPoolTag) << why << ": " << a.Length << " bytes of 6A02 left";
    }
    EXPECT_EQ(kernel::LiveSharedBlocks(), baselineShared_) << why << ": shared blocks left";
    EXPECT_EQ(kernel::LivePortRanges(), 0u) << why << ": port range left";
    EXPECT_EQ(kernel::LiveIoSpaceMappings(), 0u) << why << ": memory window left";
    EXPECT_EQ(kernel::DmaStateOf(miniport_).MapRegisters, 0u) << why << ": map registers left";
    EXPECT_EQ(kernel::ArmedTimerCount(), 0u) << why << ": timers left armed";
    // The line is free: an unshared connection can take it.
    NDIS_MINIPORT_INTERRUPT probe{};
    const UINT level = card_->Resources().InterruptLevel;
    EXPECT_EQ(NdisMRegisterInterrupt(&probe, miniport_, level, level, TRUE, FALSE,
                                     NdisInterruptLevelSensitive),
              NDIS_STATUS_SUCCESS)
        << why << ": interrupt still connected";
    if (probe.Connection != nullptr) NdisMDeregisterInterrupt(&probe);
  }

  static Clock::Time Ms(unsigned ms) { return Clock::Time{ms} * Clock::kMillisecond; }
  std::optional<kernel::TimerArming> Armed(TimerId id) { return kernel::ArmedTimer(MpTimer(Adapter(), id)); }

  size_t baselineShared_ = 0;
};

uint32_t AddressWord(const std::array<uint8_t, 6>& a, unsigned first, unsigned count) {
  uint32_t word = 0;
  for (unsigned i = 0; i < count; ++i) word |= uint32_t{a[first + i]} << (8 * i);
  return word;
}

TEST_F(InitializeTest, DefaultCardComesUpAndHaltLeavesNothing) {
  PlugCard();
  ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
  AdapterContext* a = Adapter();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(a->Initialized, 1);

  // The station address of the EEPROM, written to the MAC.
  EXPECT_EQ(Stored(chip::kRegMacAddress0), AddressWord(board_.stationAddress, 0, 4));
  EXPECT_EQ(Stored(chip::kRegMacAddress4), AddressWord(board_.stationAddress, 4, 2));
  // Receive configuration from the registry defaults: 0x1014170E, CRC32
  // error frames (0x20), control frames (0x00080000), early RX threshold 7
  // (7 << 13 and 0x80000000); bit 0 for CWLimit8 1.
  const uint32_t rxWord = 0x1014170E | 0x20 | 0x00080000 | 0xE000 | 0x80000000;
  EXPECT_EQ(a->RxConfigWord & rxWord, rxWord);
  EXPECT_EQ(Stored(chip::kRegRxConfig) & (rxWord | 1u), rxWord | 1u);
  EXPECT_EQ(Stored(chip::kRegCommand), 0x0Cu);
  // WEP with DataEncAlg 1: every entry cleared, no key, security off.
  for (unsigned e = 0; e < 16; ++e)
    EXPECT_EQ(card_->Chip().Keys().Word(e, 0), 0x8000u | 4 << 2 | (e & 3)) << "entry " << e;
  EXPECT_EQ(Stored(chip::kRegSecurityConfig), 0u);
  EXPECT_EQ(Stored(chip::kRegInterruptMask), 0x4FEFu);
  // The radio: on, tuned to the configured channel, mode b/g for the
  // single-band chip.
  ASSERT_NE(card_->Rf(), nullptr);
  EXPECT_EQ(card_->Rf()->PowerState(), machine::RfPower::kOn);
  EXPECT_EQ(card_->Rf()->TunedChannel(), std::optional<unsigned>(1));
  EXPECT_EQ(a->RfPowerState, RfOn);
  EXPECT_EQ(a->CurrentWirelessMode, 4);
  EXPECT_EQ(a->PciIdentity.RevisionId, 0x20);
  EXPECT_EQ(a->PciIdentity.VendorId, machine::kDefaultCardIdentity.vendorId);
  EXPECT_NE(card_->Config().Command() & machine::kPciCommandBusMaster, 0);
  EXPECT_NE(card_->Config().Command() & machine::kPciCommandSerr, 0);
  // The carrier-sense threshold carries the EEPROM's carrier-sense byte.
  EXPECT_EQ(a->DcstThreshold, 0x90u | board_.carrierSenseBase);
  // The default board's LED type 1.
  EXPECT_EQ(a->CustomLEDConfig, 4);

  Halt();
  EXPECT_EQ(Stored(chip::kRegInterruptMask), 0u);
  EXPECT_EQ(Stored(chip::kRegNetworkType), 0u);
  EXPECT_EQ(card_->Rf()->PowerState(), machine::RfPower::kOff);
  ExpectNothingLeft("after halt");
}

TEST_F(InitializeTest, PeriodicTimersFollowTheSettings) {
  struct Case {
    DWORD cwLimit8, antennaDiversity, preAuth, roaming;
    const char* why;
  };
  const Case cases[] = {
      {1, 1, 0, 1, "defaults: contention window, antenna diversity, roaming"},
      {0, 0, 1, 0, "only pre-authentication"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PlugCard();
    SetDword("CWLimit8", c.cwLimit8);
    SetDword("SoftwareAntennaDiversity", c.antennaDiversity);
    SetDword("SupportPreAuth", c.preAuth);
    SetDword("Roaming", c.roaming);
    ASSERT_EQ(Start({.awaitSurvey = false}), NDIS_STATUS_SUCCESS);
    const Clock::Time now = Clock::Get().Now();

    auto periodic = [&](TimerId id, bool on, unsigned ms) {
      auto arming = Armed(id);
      ASSERT_EQ(arming.has_value(), on) << TimerTable[static_cast<size_t>(id)].Name;
      if (on) {
        EXPECT_EQ(arming->Period, Ms(ms)) << TimerTable[static_cast<size_t>(id)].Name;
      }
    };
    periodic(TimerId::ContentionWindow, c.cwLimit8 == 1, 2000);
    periodic(TimerId::AntennaDiversity, c.antennaDiversity == 1, 1000);
    periodic(TimerId::PreAuthentication, c.preAuth == 1, 20000);
    auto roaming = Armed(TimerId::Roaming);
    ASSERT_EQ(roaming.has_value(), c.roaming == 1);
    if (roaming) {
      EXPECT_EQ(roaming->Period, 0u);
      EXPECT_EQ(roaming->Due, now + Ms(100));
    }
    Halt();
    ExpectNothingLeft(c.why);
    Stop();
  }
}

// Each failing step: its status, exactly its error-log entry, and nothing
// kept. `arm` injects the fault after the card is plugged.
// A reference still out (an indicated packet a protocol keeps, queued
// work) holds the halt back, with Environment 0 as well: the record is
// freed only once the reference comes back.
TEST_F(InitializeTest, HaltWaitsForAReferenceStillOutWhateverEnvironmentSays) {
  for (const DWORD environment : {DWORD{1}, DWORD{0}}) {
    SCOPED_TRACE("Environment " + std::to_string(environment));
    PlugCard();
    SetDword("Environment", environment);
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    AdapterContext* a = Adapter();
    MpReferenceAdapter(a);  // what a packet indicated and kept takes

    NDIS_EVENT halted;
    NdisInitializeEvent(&halted);
    NDIS_HANDLE miniport = miniport_;
    Clock::Get().SpawnParticipant([miniport, &halted] {
      kernel::HaltMiniport(miniport);
      NdisSetEvent(&halted);
    });
    up_ = false;
    // A minute on the clock: the halt is still waiting for the reference.
    EXPECT_FALSE(NdisWaitEvent(&halted, 60000));
    EXPECT_EQ(kernel::LivePortRanges(), 1u) << "the record's resources went early";

    MpDereferenceAdapter(a);  // as the packet's return gives it back
    EXPECT_TRUE(NdisWaitEvent(&halted, 0));
    ExpectNothingLeft("after the reference came back");
    Stop();
  }
}

TEST_F(InitializeTest, EachFailingStepGivesItsStatusAndEntryAndKeepsNothing) {
  using Fault = FaultyCard::Fault;
  struct Case {
    const char* why;
    std::function<void(machine::AdapterCard&)> arm;
    NDIS_STATUS status;
    NDIS_ERROR_CODE code;        // 0: no entry
    std::vector<ULONG> values;
    machine::PciIdentity identity = machine::kDefaultCardIdentity;
    std::optional<Fault> configFault = std::nullopt;
    bool classKey = true;
  };
  auto none = [](machine::AdapterCard&) {};
  machine::PciIdentity revision21 = machine::kDefaultCardIdentity;
  revision21.revision = 0x21;
  const Case cases[] = {
      {"registry cannot be opened", none, NDIS_STATUS_FAILURE, 0, {}, machine::kDefaultCardIdentity,
       std::nullopt, false},
      {"short configuration read", [](machine::AdapterCard& c) { c.InjectShortConfigRead(32); },
       NDIS_STATUS_ADAPTER_NOT_FOUND, NDIS_ERROR_CODE_ADAPTER_NOT_FOUND, {0x101}},
      {"wrong revision", none, NDIS_STATUS_ADAPTER_NOT_FOUND, NDIS_ERROR_CODE_ADAPTER_NOT_FOUND,
       {0x103}, revision21},
      {"command word write fails", none, NDIS_STATUS_ADAPTER_NOT_FOUND,
       NDIS_ERROR_CODE_ADAPTER_NOT_FOUND, {0x102}, machine::kDefaultCardIdentity,
       Fault::kCommandWriteFails},
      {"bus-master bit stuck", none, NDIS_STATUS_ADAPTER_NOT_FOUND, NDIS_ERROR_CODE_ADAPTER_DISABLED,
       {0x201}, machine::kDefaultCardIdentity, Fault::kBusMasterStuck},
      {"resource list query fails", [](machine::AdapterCard&) { kernel::FailNextResourceQuery(); },
       NDIS_STATUS_RESOURCES, NDIS_ERROR_CODE_RESOURCE_CONFLICT, {0x602}},
      {"no port",
       [](machine::AdapterCard&) { kernel::OmitFromNextResourceList(CmResourceTypePort); },
       NDIS_STATUS_RESOURCE_CONFLICT, NDIS_ERROR_CODE_RESOURCE_CONFLICT, {0x603}},
      {"no interrupt",
       [](machine::AdapterCard&) { kernel::OmitFromNextResourceList(CmResourceTypeInterrupt); },
       NDIS_STATUS_RESOURCE_CONFLICT, NDIS_ERROR_CODE_RESOURCE_CONFLICT, {0x604}},
      {"port range registration fails",
       [](machine::AdapterCard&) { kernel::FailNextPortRegistration(); }, NDIS_STATUS_RESOURCES,
       NDIS_ERROR_CODE_BAD_IO_BASE_ADDRESS, {}},
      {"DMA refused entirely",
       [](machine::AdapterCard&) {
         kernel::SetDmaPolicy({.RefuseScatterGather = true,
                               .MapRegisterRefusals = kernel::DmaPolicy::kRefuseAlways});
       },
       NDIS_STATUS_RESOURCES, NDIS_ERROR_CODE_OUT_OF_RESOURCES, {0x403}},
      {"a shared-memory allocation fails",
       [](machine::AdapterCard&) { kernel::FailNthSharedAllocation(1); }, NDIS_STATUS_RESOURCES,
       NDIS_ERROR_CODE_OUT_OF_RESOURCES, {0x402}},
      {"receive buffers fail",
       [](machine::AdapterCard&) { kernel::FailAllocationsWithTag(kRfdPoolTag); },
       NDIS_STATUS_RESOURCES, NDIS_ERROR_CODE_OUT_OF_RESOURCES, {0x408}},
      {"memory window mapping fails", [](machine::AdapterCard&) { kernel::FailNextIoSpaceMapping(); },
       NDIS_STATUS_RESOURCES, NDIS_ERROR_CODE_RESOURCE_CONFLICT, {0x601}},
      {"no memory window in the resources",
       [](machine::AdapterCard&) { kernel::OmitFromNextResourceList(CmResourceTypeMemory); },
       NDIS_STATUS_RESOURCE_CONFLICT, NDIS_ERROR_CODE_RESOURCE_CONFLICT, {0x601}},
      {"interrupt registration fails",
       [](machine::AdapterCard&) { kernel::FailNextInterruptRegistration(); },
       NDIS_STATUS_RESOURCE_CONFLICT, NDIS_ERROR_CODE_INTERRUPT_CONNECT, {}},
      {"NIC start fails", [](machine::AdapterCard&) { gFailNicStart = true; }, kNicStartFailure,
       NDIS_ERROR_CODE_HARDWARE_FAILURE, {0x502}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PlugCard(machine::DefaultBoardData(), c.identity);
    std::unique_ptr<FaultyCard> faulty;
    if (c.configFault) faulty = std::make_unique<FaultyCard>(*card_, *c.configFault);
    c.arm(*card_);
    EXPECT_EQ(Start({.function = faulty.get(), .classKey = c.classKey}), c.status);
    ClearFaults();
    const auto entries = Entries();
    if (c.code == 0) {
      EXPECT_TRUE(entries.empty());
    } else {
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].Code, c.code);
      EXPECT_EQ(entries[0].Values, c.values);
    }
    ExpectNothingLeft(c.why);
    EXPECT_TRUE(kernel::Violations().empty()) << kernel::DescribeViolations();
    Stop();
    kernel::ResetEnvironment();
  }
}

// The I/O path test waits 1 s on the clock after each round whose
// read-back was wrong, at most 10 rounds, and a card that never passes
// still comes up.
TEST_F(InitializeTest, IoPathTestRetriesEachSecondAndNeverFailsTheStart) {
  auto startTime = [&](std::optional<unsigned> wrongReads) {
    PlugCard();
    std::unique_ptr<FaultyCard> faulty;
    if (wrongReads) {
      faulty = std::make_unique<FaultyCard>(*card_, FaultyCard::Fault::kIoPathReadsWrong, *wrongReads);
    }
    const Clock::Time before = Clock::Get().Now();
    EXPECT_EQ(Start({.function = faulty.get()}), NDIS_STATUS_SUCCESS);
    const Clock::Time took = Clock::Get().Now() - before;
    EXPECT_TRUE(Entries().empty());
    Halt();
    Stop();
    return took;
  };
  const Clock::Time clean = startTime(std::nullopt);
  EXPECT_EQ(startTime(3), clean + 3 * Clock::kSecond) << "three rounds fail";
  EXPECT_EQ(startTime(1000), clean + 10 * Clock::kSecond) << "every round fails";
}

TEST_F(InitializeTest, WirelessModeFromTheSettingAndTheRfChip) {
  struct Case {
    uint8_t rfChip;
    DWORD wirelessMode, channel;
    UCHAR mode;
    const char* why;
  };
  const Case cases[] = {
      {RfZpx6B02, 8, 36, 1, "dual-band chip on a 5 GHz channel: 5 GHz"},
      {RfZpx6B02, 8, 14, 4, "dual-band chip on channel 14: b/g"},
      {RfMaxim2825, 8, 36, 4, "another RF chip, even a 5 GHz capable one: b/g"},
      {RfZpx6B02, 2, 36, 2, "a configured mode is kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PlugCard(machine::DefaultBoardData(c.rfChip));
    SetDword("WirelessMode", c.wirelessMode);
    SetDword("Channel", c.channel);
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(Adapter()->RfChipType, c.rfChip);
    EXPECT_EQ(Adapter()->CurrentWirelessMode, c.mode);
    Halt();
    Stop();
  }
}

TEST_F(InitializeTest, AutomaticAuthenticationStartsAsSharedKeyWithFallback) {
  struct Case {
    DWORD setting;
    UCHAR stored, fallback;
  };
  for (const Case c : {Case{2, 1, 1}, Case{1, 1, 0}, Case{0, 0, 0}}) {
    SCOPED_TRACE("AuthentAlg " + std::to_string(c.setting));
    PlugCard();
    SetDword("AuthentAlg", c.setting);
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(Adapter()->AuthentAlg, c.stored);
    EXPECT_EQ(Adapter()->AuthAutoFallback, c.fallback);
    Halt();
    Stop();
  }
}

TEST_F(InitializeTest, BoardLedTypeDecidesLedConfigAndAdhocMode) {
  struct Case {
    uint8_t boardCode;  // board flags bits 5-7
    UCHAR ledType, ledConfig, adhocMode;
  };
  // The registry asks for LED configuration 2 and ad hoc mode 2; the board
  // decides. Board code 3 is LED type 2, code 6 no LED type.
  for (const Case c : {Case{1, 1, 4, 2}, Case{2, 2, 5, 2}, Case{3, 2, 5, 2}, Case{4, 4, 6, 2},
                       Case{5, 5, 4, 4}, Case{6, 0, 0, 2}}) {
    SCOPED_TRACE("board LED code " + std::to_string(c.boardCode));
    machine::BoardData board = machine::DefaultBoardData();
    board.ledType = c.boardCode;
    PlugCard(board);
    SetDword("CustomLEDConfig", 2);
    SetDword("AdhocWirelessMode", 2);
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(Adapter()->LedType, c.ledType);
    EXPECT_EQ(Adapter()->CustomLEDConfig, c.ledConfig);
    EXPECT_EQ(Adapter()->AdhocWirelessMode, c.adhocMode);
    Halt();
    Stop();
  }
}

TEST_F(InitializeTest, WakeOnLanIsOffUnderNdis50) {
  for (const bool refuse51 : {false, true}) {
    SCOPED_TRACE(refuse51 ? "NDIS 5.0" : "NDIS 5.1");
    PlugCard();
    SetDword("SupportWOL", 1);
    ASSERT_EQ(Start({.ndis50 = refuse51}), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(NdisVersionIs51, refuse51 ? 0 : 1);
    EXPECT_EQ(Adapter()->SupportWOL, refuse51 ? 0 : 1);
    Halt();
    Stop();
  }
}

TEST_F(InitializeTest, NoEthernetMediumIsRefusedBeforeAnythingIsAllocated) {
  NDIS_MEDIUM media[] = {NdisMedium802_5, NdisMediumFddi};
  UINT selected = 7;
  NDIS_STATUS openError = NDIS_STATUS_SUCCESS;
  int handle = 0;
  EXPECT_EQ(MpInitialize(&openError, &selected, media, 2, &handle, &handle),
            NDIS_STATUS_UNSUPPORTED_MEDIA);
  EXPECT_EQ(selected, 7u);
  EXPECT_TRUE(kernel::LiveAllocations().empty());
  EXPECT_TRUE(kernel::ErrorLog().empty());
}

}  // namespace
