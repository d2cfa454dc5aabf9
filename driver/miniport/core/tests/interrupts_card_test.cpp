// The adapter's interrupt with the simulated card: the chip's line reaches
// the driver's ISR through the kernel's interrupt registration, the
// deferred handler runs and the mask is enabled again, and under heavy
// receive the compare register armed by the driver raises the timer
// interrupt on the TSF, whose handling arms the power-save retry timer.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/interrupts/interrupt_seams.h"
#include "driver/miniport/interrupts/interrupts.h"
#include "driver/miniport/tests/interrupt_driver_entry.h"
#include "driver/miniport/tests/deferred_work_fakes.h"
#include "driver/miniport/core/timers.h"
#include "machine/card/adapter_card.h"
#include "machine/chip/chip_registers.h"
#include "machine/chip/chip_timer.h"
#include "machine/bus/pci_bus.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/hardware/interrupt_host.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/tests/checked_environment.h"

// Runs the driver's ISR, deferred handler and timers against a simulated adapter card on a PCI
// bus, with the ring, beacon and radar routines they call replaced by stubs. The fixture plugs the
// card, gives the driver context its port base and mask, registers the interrupt and enables the
// chip's mask last. The tests then raise status bits on the card, wait until the interrupts are
// idle, and compare the call log, the chip's registers and the DPC count.
TAMSO_DEFINE_DEFERRED_WORK_FAKES()

namespace {

using deferred_test::Recorder;
using kernel::Clock;

// Guards gCalls, because the stubs are called from the interrupt handling while the test body
// takes the log.
std::mutex gMutex;
std::vector<std::string> gCalls;
void Add(const char* name) {
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.push_back(name);
}
// Moving the vector out leaves gCalls empty, so taking the log also starts a new one; SetUp uses
// this to drop what an earlier test left.
std::vector<std::string> TakeCalls() {
  std::lock_guard<std::mutex> lock(gMutex);
  return std::move(gCalls);
}

}  // namespace

void MacIsrScanReceiveRing(AdapterContext*) { Add("MacIsrScanReceiveRing"); }
// The empty stubs log nothing, so the list expected by the first test names three calls although
// the handler makes others too.
void HalAdjustTurboTsf(AdapterContext*, USHORT) {}
void HalStampBeaconSequence(AdapterContext*) {}
void MacBeaconInterrupt(AdapterContext*) {}
void HalRadarDetectSample(AdapterContext*) {}
BOOLEAN MacIsMeasurementActive(AdapterContext*) { return FALSE; }
void MacStartMeasurementTimer(AdapterContext*) {}
void MpProcessReceiveRing(AdapterContext*) { Add("MpProcessReceiveRing"); }
void MpCompleteTransmits(AdapterContext*) { Add("MpCompleteTransmits"); }
void MpFlushWaitingSends(AdapterContext*) {}
void MpFlushTxRings(AdapterContext*) {}

namespace {

class CardInterruptTest : public kernel::testing::CheckedEnvironment {
 protected:
  void SetUp() override {
    CheckedEnvironment::SetUp();
    TakeCalls();
    Recorder::Get().Clear();
    machine::AdapterCardConfig config;
    config.identity = {0x7A5C, 0x6A01, 0x7A5C, 0x6A01, 0x20};
    auto owned = std::make_unique<machine::AdapterCard>(config);
    // The bus takes ownership of the card just below, so card_ is a borrowed pointer, good only
    // while bus_ holds the card.
    card_ = owned.get();
    ASSERT_EQ(bus_.Plug(kSlot, std::move(owned)), "");
    timer_ = std::make_unique<machine::ChipTimer>(*card_);

    kernel::LoadedDriver driver;
    kernel::CallDriverEntry(InterruptTestDriverEntry, "cardirq", driver);
    miniport_ = kernel::CreateMiniportInstance("cardirq", card_);
    ASSERT_NE(miniport_, nullptr);
    ASSERT_EQ(MpAllocateAdapter(&adapter_), NDIS_STATUS_SUCCESS);
    kernel::PciResources resources = card_->Resources();
    adapter_->MiniportHandle = miniport_;
    adapter_->IoBase = resources.IoBase;
    adapter_->InterruptMask = kInterruptMaskDefault;
    NdisMSetAttributesEx(miniport_, adapter_, 0, NDIS_ATTRIBUTE_DESERIALIZE, NdisInterfacePci);
    MpInitializeTimers(adapter_);
    // The two TRUE arguments ask NDIS to call the ISR for each interrupt and declare the line
    // shared, so the ISR has to decide whether an interrupt is its own.
    ASSERT_EQ(NdisMRegisterInterrupt(&adapter_->Interrupt, miniport_, resources.InterruptLevel,
                                     resources.InterruptLevel, TRUE, TRUE,
                                     NdisInterruptLevelSensitive),
              NDIS_STATUS_SUCCESS);
    // This comes last: once the mask is open a status bit can interrupt, and the context, the
    // timers and the ISR must be ready by then.
    MpEnableInterrupt(adapter_);
  }
  void TearDown() override {
    // Deregistering comes first so that no ISR or DPC still uses the adapter; the timers are then
    // cancelled and flushed before the locks and the memory they may touch are freed.
    NdisMDeregisterInterrupt(&adapter_->Interrupt);
    MpCancelTimers(adapter_);
    MpFlushTimers();
    NdisFreeSpinLock(&adapter_->AdapterLock);
    NdisFreeSpinLock(&adapter_->TxLock);
    NdisFreeSpinLock(&adapter_->BandSwitchLock);
    NdisFreeSpinLock(&adapter_->JoinWorkLock);
    NdisFreeMemory(adapter_, sizeof(AdapterContext), 0);
    kernel::ResetInterrupts();
    timer_.reset();
    CheckedEnvironment::TearDown();
  }
  uint16_t Register16(uint32_t offset) {
    return static_cast<uint16_t>(card_->ReadPort(adapter_->IoBase + offset, 2));
  }

  static constexpr unsigned kSlot = 1;
  machine::PciBus bus_;
  machine::AdapterCard* card_ = nullptr;
  std::unique_ptr<machine::ChipTimer> timer_;
  NDIS_HANDLE miniport_ = nullptr;
  AdapterContext* adapter_ = nullptr;
};

TEST_F(CardInterruptTest, ChipInterruptReachesTheIsrAndTheDpc) {
  // Bit 0 is a receive bit, which is why the ring scan stands in the log ahead of the ring walk.
  card_->RaiseInterrupt(0x0001);
  kernel::WaitForInterruptsIdle();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"MacIsrScanReceiveRing", "MpProcessReceiveRing",
                                                    "MpCompleteTransmits"}));
  EXPECT_EQ(Register16(RegInterruptStatus), 0);
  // The ISR closes the mask when it claims an interrupt, so finding the default here shows that it
  // was opened again after the deferred work.
  EXPECT_EQ(Register16(RegInterruptMask), kInterruptMaskDefault);
  EXPECT_EQ(kernel::InterruptActivity().DpcRuns, 1u);
}

TEST_F(CardInterruptTest, HeavyReceiveArmsTheCompareAndTheTimerInterruptFollows) {
  adapter_->LinkUp = 1;
  // One frame above the limit, since a count equal to it is not yet heavy; without a link the
  // compare register would be left alone as well.
  adapter_->RxFramesLastPeriod = kHeavyReceiveFrames + 1;
  card_->RaiseInterrupt(kInterruptHeavyReceive);
  kernel::WaitForInterruptsIdle();
  const uint32_t compare = card_->ReadPort(adapter_->IoBase + RegTimerCompare, 4);
  const uint32_t tsf = card_->ReadPort(adapter_->IoBase + RegTsf, 4);
  // The unsigned difference stays right across a wrap of the TSF. It is exact only because the TSF
  // has not moved since the handler armed the register.
  EXPECT_EQ(compare - tsf, kTimerCompareStep) << "armed 1 ms ahead of the TSF";
  EXPECT_EQ(kernel::InterruptActivity().DpcRuns, 1u);

  // 1 ms on the TSF: the chip raises the timer interrupt; its handling
  // arms the power-save retry timer, which runs 1 ms later.
  Clock::Get().SleepFor(3 * Clock::kMillisecond);
  kernel::WaitForInterruptsIdle();
  // The count is cumulative: one run for the heavy receive and one for the timer interrupt.
  EXPECT_EQ(kernel::InterruptActivity().DpcRuns, 2u);
  EXPECT_EQ(Recorder::Get().Count("MacPowerSaveRetryTimer"), 1u);
}

}  // namespace
