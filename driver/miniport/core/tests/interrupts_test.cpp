// The adapter's interrupt on virtual time: which statuses the ISR claims and
// what it acknowledges, the DebugIRQ count, the ISR/DPC pair on a line
// shared with another device with the handlers in their order, a status
// that arrives while the DPC runs, the card vanishing in the DPC loop, and
// the compare-timer schedule of heavy receive and timer interrupts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/interrupts/interrupt_seams.h"
#include "driver/miniport/interrupts/interrupts.h"
#include "driver/miniport/tests/interrupt_driver_entry.h"
#include "driver/miniport/tests/deferred_work_fakes.h"
#include "driver/miniport/core/timers.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/execution/execution.h"
#include "platform/kernel/hardware/interrupt_host.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/tests/checked_environment.h"

// Drives the ISR and the deferred handler against a small register model whose status, TSF and
// compare values the tests set by hand. Two tests register the interrupt and let the line start
// the ISR and the DPC; the others call the routines directly. What the handler calls is replaced
// by stubs that log their names in gSeams, and a hook in that log lets a test change the chip in
// the middle of a pass. The chip and the log each have a mutex, because test body and interrupt
// handling share them.
TAMSO_DEFINE_DEFERRED_WORK_FAKES()

namespace {

using deferred_test::Recorder;
using kernel::Clock;

constexpr ULONG kIoBase = 0x1000;
// Used for the chip's resources, the driver's registration and the foreign device alike, which is
// what puts them all on one line.
constexpr UINT kLevel = 10;

// The chip's interrupt registers as the driver sees them: status bits
// cleared by writing ones, the mask, the line asserted while status AND
// mask is non-zero; the TSF and compare registers; the first multicast
// hash register; all ones once the card is gone.
class ChipStandIn final : public kernel::PciFunction {
 public:
  uint32_t ReadConfig(uint32_t, void*, uint32_t) override { return 0; }
  uint32_t WriteConfig(uint32_t, const void*, uint32_t) override { return 0; }
  uint32_t ReadPort(uint32_t port, unsigned width) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // All ones in the width of the access, for example (1 << 16) - 1 = 0xFFFF for two bytes. Four
    // bytes need their own case, because shifting a 32-bit value by 32 is undefined.
    if (removed_) return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    switch (port - kIoBase) {
      case RegInterruptStatus: return status_;
      case RegInterruptMask: return mask_;
      case RegTsf: return tsf_;
      case RegTimerCompare: return compare_;
      default: return 0;
    }
  }
  void WritePort(uint32_t port, uint32_t value, unsigned width) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (removed_) return;
    switch (port - kIoBase) {
      // Writing ones clears: with 0x1002 pending, writing 0x0002 would leave 0x1000.
      case RegInterruptStatus: status_ &= ~value; break;
      case RegInterruptMask: mask_ = static_cast<uint16_t>(value); break;
      case RegTimerCompare: compare_ = value; break;
      // Writes to this register are kept in order, so a test can count the DebugIRQ markers as
      // well as read their value.
      case RegMulticastHash0: markers_.push_back(value); break;
      default: break;
    }
    // An acknowledgement can drop the line and a new mask can raise or drop it, so it is worked
    // out again after each write.
    UpdateLine();
  }
  uint32_t ReadMemory(uint32_t, unsigned) override { return 0; }
  void WriteMemory(uint32_t, uint32_t, unsigned) override {}
  kernel::PciResources Resources() const override {
    return {.IoBase = kIoBase, .IoLength = 0x100, .InterruptLevel = kLevel};
  }
  void Attach(kernel::PhysicalMemory*, kernel::InterruptLine* line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    line_ = line;
    // Brings a newly attached line into step with whatever status and mask are already set.
    UpdateLine();
  }

  // Adds to the bits already pending. With the mask closed the line stays low, and the status
  // waits for a read or for the mask to open.
  void Raise(uint16_t bits) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ |= bits;
    UpdateLine();
  }
  void Remove() {
    std::lock_guard<std::mutex> lock(mutex_);
    removed_ = true;
    // A removed card no longer drives its line, even if status bits were still pending.
    UpdateLine();
  }
  // The TSF moves only through this call, and reaching the compare value raises nothing here.
  // Tests of the timer interrupt therefore hand its status bit to the handler themselves.
  void SetTimers(uint32_t tsf, uint32_t compare) {
    std::lock_guard<std::mutex> lock(mutex_);
    tsf_ = tsf;
    compare_ = compare;
  }
  uint16_t Status() { std::lock_guard<std::mutex> lock(mutex_); return status_; }
  uint16_t Mask() { std::lock_guard<std::mutex> lock(mutex_); return mask_; }
  uint32_t Compare() { std::lock_guard<std::mutex> lock(mutex_); return compare_; }
  std::vector<uint32_t> Markers() { std::lock_guard<std::mutex> lock(mutex_); return markers_; }

 private:
  // The caller must hold mutex_, which is not recursive and so is not taken here. The line is set
  // under that lock, so Set must not run the ISR on the calling thread: its register reads would
  // need the same mutex.
  void UpdateLine() {
    if (line_ != nullptr) line_->Set(!removed_ && (status_ & mask_) != 0);
  }
  std::mutex mutex_;
  kernel::InterruptLine* line_ = nullptr;
  uint16_t status_ = 0;
  uint16_t mask_ = 0;
  uint32_t tsf_ = 0;
  uint32_t compare_ = 0;
  bool removed_ = false;
  std::vector<uint32_t> markers_;
};

// The calls the interrupt handling makes, in order.
struct SeamLog {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::function<void(const std::string&)> hook;
  bool measurementActive = false;
  // Logs the name first and then runs the hook, so a hook sees its own call already recorded.
  void Add(const char* name) {
    std::function<void(const std::string&)> h;
    {
      std::lock_guard<std::mutex> lock(mutex);
      calls.push_back(name);
      // The hook is copied under the lock and called after it is released, so a hook that blocks,
      // as one test's does, does not keep other threads from the log.
      h = hook;
    }
    if (h) h(name);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(calls);
  }
};
// A global, because the stubs are free functions with no way to reach the fixture. It outlives
// each test, so SetUp has to reset the log, the hook and the measurement flag.
SeamLog gSeams;

}  // namespace

void MacIsrScanReceiveRing(AdapterContext*) { gSeams.Add("MacIsrScanReceiveRing"); }
void HalAdjustTurboTsf(AdapterContext*, USHORT) { gSeams.Add("HalAdjustTurboTsf"); }
void HalStampBeaconSequence(AdapterContext*) { gSeams.Add("HalStampBeaconSequence"); }
void MacBeaconInterrupt(AdapterContext*) { gSeams.Add("MacBeaconInterrupt"); }
void HalRadarDetectSample(AdapterContext*) { gSeams.Add("HalRadarDetectSample"); }
// Answers without logging, so the question does not appear among the calls whose order the tests
// compare.
BOOLEAN MacIsMeasurementActive(AdapterContext*) { return gSeams.measurementActive ? TRUE : FALSE; }
void MacStartMeasurementTimer(AdapterContext*) { gSeams.Add("MacStartMeasurementTimer"); }
void MpProcessReceiveRing(AdapterContext*) { gSeams.Add("MpProcessReceiveRing"); }
void MpCompleteTransmits(AdapterContext*) { gSeams.Add("MpCompleteTransmits"); }
void MpFlushWaitingSends(AdapterContext*) { gSeams.Add("MpFlushWaitingSends"); }
void MpFlushTxRings(AdapterContext*) { gSeams.Add("MpFlushTxRings"); }

namespace {

const std::vector<std::string> kOnePass = {"HalAdjustTurboTsf", "MpProcessReceiveRing",
                                           "MpCompleteTransmits"};

// SetUp leaves the interrupt unregistered, so a test that needs the real line must call Connect;
// the rest use CallIsr or RunDeferred and control exactly when each routine runs.
class InterruptTest : public kernel::testing::CheckedEnvironment {
 protected:
  void SetUp() override {
    CheckedEnvironment::SetUp();
    gSeams.Take();
    gSeams.hook = nullptr;
    gSeams.measurementActive = false;
    Recorder::Get().Clear();
    kernel::LoadedDriver driver;
    kernel::CallDriverEntry(InterruptTestDriverEntry, "irqtest", driver);
    miniport_ = kernel::CreateMiniportInstance("irqtest", &chip_);
    ASSERT_NE(miniport_, nullptr);
    ASSERT_EQ(MpAllocateAdapter(&adapter_), NDIS_STATUS_SUCCESS);
    adapter_->MiniportHandle = miniport_;
    adapter_->IoBase = kIoBase;
    adapter_->InterruptMask = kInterruptMaskDefault;
    NdisMSetAttributesEx(miniport_, adapter_, 0, NDIS_ATTRIBUTE_DESERIALIZE, NdisInterfacePci);
    MpInitializeTimers(adapter_);
    // The continuous-timer count is set without naming an adapter, so it is put to zero here
    // instead of counting on the new context to do it.
    MpSetContinuousTimerCount(0);
  }
  void TearDown() override {
    // Only tests that called Connect have a registration to undo.
    if (adapter_->Interrupt.Connection != nullptr) NdisMDeregisterInterrupt(&adapter_->Interrupt);
    MpCancelTimers(adapter_);
    MpFlushTimers();
    NdisFreeSpinLock(&adapter_->AdapterLock);
    NdisFreeSpinLock(&adapter_->TxLock);
    NdisFreeSpinLock(&adapter_->BandSwitchLock);
    NdisFreeSpinLock(&adapter_->JoinWorkLock);
    NdisFreeMemory(adapter_, sizeof(AdapterContext), 0);
    kernel::ResetInterrupts();
    CheckedEnvironment::TearDown();
  }
  // The ISR is registered before the mask opens; the chip's line stays low while the mask is 0, so
  // no interrupt can arrive without a handler.
  void Connect() {
    ASSERT_EQ(NdisMRegisterInterrupt(&adapter_->Interrupt, miniport_, kLevel, kLevel, TRUE, TRUE,
                                     NdisInterruptLevelSensitive),
              NDIS_STATUS_SUCCESS);
    MpEnableInterrupt(adapter_);
  }
  // The ISR as the environment calls it, without the line.
  std::pair<bool, bool> CallIsr() {
    BOOLEAN recognised = FALSE;
    BOOLEAN queue = FALSE;
    // Holds the IRQL at device level for the rest of the function, as the ISR would find it on a
    // real interrupt.
    kernel::IrqlScope level(DEVICE_LEVEL);
    MpIsr(&recognised, &queue, adapter_);
    return {recognised != 0, queue != 0};
  }
  // The deferred handler with `status` as the one the ISR saved.
  void RunDeferred(USHORT status) {
    // The handler takes its first status from this field and later ones from the chip. The chip's
    // own status stays 0 here, so there is one pass at most unless a hook raises more bits.
    adapter_->LastInterruptStatus = status;
    // DISPATCH_LEVEL is the level at which a DPC runs.
    kernel::IrqlScope level(DISPATCH_LEVEL);
    MpHandleInterrupt(adapter_);
  }

  ChipStandIn chip_;
  NDIS_HANDLE miniport_ = nullptr;
  AdapterContext* adapter_ = nullptr;
};

// Walks single bits and mixtures through the ISR and then the handler. A status is claimed if it
// shares at least one bit with the mask: 0x1002 is claimed for its bit 1 although bit 12 is
// disabled, while 0x1000 alone is not.
TEST_F(InterruptTest, IsrClaimsOnlyEnabledSourcesAndAcknowledgesWhatItRead) {
  struct Case {
    const char* Why;
    uint16_t Status;
    bool Claimed;
    bool Scan;
  };
  const Case cases[] = {
      {"bit 12 alone is not enabled", 0x1000, false, false},
      {"bit 13 alone is not enabled", 0x2000, false, false},
      {"bit 4 is a receive bit but not enabled", 0x0010, false, false},
      {"nothing pending", 0x0000, false, false},
      {"receive", 0x0001, true, true},
      {"heavy receive", 0x0020, true, true},
      {"beacon B", 0x0800, true, false},
      {"timer compare", 0x4000, true, false},
      {"receive with a disabled bit", 0x1002, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    // Cleared so that the value checked below can only come from this case's ISR call.
    adapter_->LastInterruptStatus = 0;
    // Needed for each case, since the ISR of a claimed case closes the mask.
    MpEnableInterrupt(adapter_);
    chip_.Raise(c.Status);
    auto [recognised, queue] = CallIsr();
    EXPECT_EQ(recognised, c.Claimed);
    EXPECT_EQ(queue, c.Claimed);
    // Holds for declined statuses too: the ISR acknowledges what it read, whether or not it claims
    // it.
    EXPECT_EQ(chip_.Status(), 0) << "acknowledged";
    // A claimed interrupt leaves the mask closed until the deferred work is done, which keeps the
    // chip from interrupting again meanwhile; a declined one must leave the mask as it was.
    EXPECT_EQ(chip_.Mask(), c.Claimed ? 0 : kInterruptMaskDefault);
    // The whole status is saved, disabled bits included, so the handler has to apply the mask
    // itself.
    EXPECT_EQ(adapter_->LastInterruptStatus, c.Status);
    EXPECT_EQ(gSeams.Take(), std::vector<std::string>{}) << "the ISR itself calls nothing";
    EXPECT_FALSE(adapter_->SurpriseRemoved);
    // The deferred handler scans the ring for probe requests on receive
    // bits only, before its ring walk.
    MpHandleInterrupt(adapter_);
    const auto dpc = gSeams.Take();
    const auto scan = std::find(dpc.begin(), dpc.end(), "MacIsrScanReceiveRing");
    EXPECT_EQ(scan != dpc.end(), c.Scan);
    if (scan != dpc.end()) {
      // Checks that the two calls are neighbours, which is stricter than checking their order.
      EXPECT_EQ(std::next(scan), std::find(dpc.begin(), dpc.end(), "MpProcessReceiveRing"));
    }
  }
}

// A vanished card reads as 0xFFFF, which would match every enabled bit, so the ISR has to
// recognise all ones before it tests the status against the mask.
TEST_F(InterruptTest, IsrOfAVanishedCardClaimsNothingAndMarksItRemoved) {
  chip_.Remove();
  auto [recognised, queue] = CallIsr();
  EXPECT_FALSE(recognised);
  EXPECT_FALSE(queue);
  EXPECT_TRUE(adapter_->SurpriseRemoved);
  EXPECT_EQ(adapter_->LastInterruptStatus, 0) << "all ones is no status";
  // Once removed, even a status read as pending is not claimed.
  EXPECT_FALSE(CallIsr().first);
}

TEST_F(InterruptTest, DebugIrqWritesTheMarkerOnceAtTheThreshold) {
  adapter_->DebugIRQ = 1;
  // The marker is due on the third unclaimed interrupt in a row. The steps below count 1, 2, back
  // to 0 on the claimed one, then 1, 2, 3 with the write, and the last two add nothing.
  adapter_->WrongInterruptThreshold = 3;
  struct Step {
    uint16_t Status;
    size_t MarkersAfter;
  };
  // Two unclaimed, one claimed (the count restarts), then three unclaimed
  // reach the threshold, and later ones write nothing more.
  const Step steps[] = {{0x1000, 0}, {0x1000, 0}, {0x0001, 0}, {0x1000, 0}, {0x1000, 0},
                        {0x1000, 1}, {0x1000, 1}, {0x1000, 1}};
  for (const Step& step : steps) {
    chip_.Raise(step.Status);
    CallIsr();
    EXPECT_EQ(chip_.Markers().size(), step.MarkersAfter);
  }
  EXPECT_EQ(chip_.Markers(), std::vector<uint32_t>{kUnclaimedInterruptMarker});
}

TEST_F(InterruptTest, SharedLineRunsTheDpcPassThenReenablesTheMask) {
  Connect();
  std::atomic<bool> foreignAsserting{false};
  // The handler needs the object that is still being constructed, so it goes through a pointer
  // filled in afterwards. Until then foreignAsserting is false and the handler returns before
  // using the pointer.
  kernel::ForeignInterrupt* self = nullptr;
  kernel::ForeignInterrupt foreign(kLevel, [&] {
    // The exchange lets the handler claim one interrupt for each time the test sets the flag, and
    // decline the others.
    if (!foreignAsserting.exchange(false)) return false;
    // The line is level sensitive, so the device must drop it before claiming, or the interrupt
    // would come again.
    self->Line().Set(false);
    return true;
  });
  self = &foreign;

  chip_.Raise(0x0001);
  kernel::WaitForInterruptsIdle();
  const std::vector<std::string> expected = {"HalAdjustTurboTsf", "MacIsrScanReceiveRing", "MpProcessReceiveRing",
                                             "MpCompleteTransmits"};
  EXPECT_EQ(gSeams.Take(), expected) << "receive ring once, before the transmit completion";
  EXPECT_EQ(chip_.Mask(), kInterruptMaskDefault) << "enabled again after the DPC";
  EXPECT_EQ(foreign.Recognised(), 0u);

  // The other device's interrupt: ours reads nothing pending and declines.
  foreignAsserting = true;
  foreign.Line().Set(true);
  kernel::WaitForInterruptsIdle();
  EXPECT_EQ(foreign.Recognised(), 1u);
  EXPECT_TRUE(gSeams.Take().empty());
  kernel::InterruptCounts counts = kernel::InterruptActivity();
  // Still 1 after both interrupts: this count covers the driver's own interrupt and leaves out the
  // one claimed by the foreign device.
  EXPECT_EQ(counts.Recognised, 1u);
  EXPECT_EQ(counts.DpcRuns, 1u);
}

// While the DPC walks the receive ring the card raises a beacon interrupt
// and the other device on the line interrupts, so our ISR runs, reads and
// acknowledges the beacon bit before the DPC re-reads the status.
TEST_F(InterruptTest, StatusTakenByTheIsrWhileTheDpcRunsIsHandled) {
  Connect();
  std::atomic<bool> foreignAsserting{false};
  std::atomic<bool> foreignClaimed{false};
  kernel::ForeignInterrupt* self = nullptr;
  kernel::ForeignInterrupt foreign(kLevel, [&] {
    if (!foreignAsserting.exchange(false)) return false;
    self->Line().Set(false);
    foreignClaimed = true;
    return true;
  });
  self = &foreign;
  // The beacon causes a second pass, which walks the ring again; without this flag the hook would
  // raise another beacon there and the handler would keep looping.
  bool raised = false;
  gSeams.hook = [&](const std::string& name) {
    if (name != "MpProcessReceiveRing" || raised) return;
    raised = true;
    // The mask is closed while the DPC runs, so this bit alone does not assert the line. The
    // foreign device's interrupt is what gets the ISR called.
    chip_.Raise(kInterruptBeaconB);
    foreignAsserting = true;
    foreign.Line().Set(true);
    // Holds the DPC inside its ring walk until the foreign interrupt has been claimed, so that
    // interrupt is served before the handler looks at the status again.
    Clock::Get().WaitUntil(Clock::kForever, [&] { return foreignClaimed.load(); });
  };

  chip_.Raise(0x0001);
  kernel::WaitForInterruptsIdle();
  // Exactly one: the beacon is neither lost, although the chip's status was already cleared by the
  // ISR, nor handled twice.
  EXPECT_EQ(adapter_->BeaconInterruptsB, 1u);
  std::vector<std::string> calls = gSeams.Take();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "HalStampBeaconSequence"), 1);
  EXPECT_EQ(chip_.Mask(), kInterruptMaskDefault);
}

// The card goes during the last call of the first pass, so the next status read gives all ones.
// Those would match the mask, yet no second pass may follow; waiting sends are flushed first, then
// the transmit rings.
TEST_F(InterruptTest, CardGoneInTheDpcLoopFlushesTheTransmitSideAndStops) {
  gSeams.hook = [&](const std::string& name) {
    if (name == "MpCompleteTransmits") chip_.Remove();
  };
  RunDeferred(0x0001);
  EXPECT_TRUE(adapter_->SurpriseRemoved);
  EXPECT_EQ(gSeams.Take(), (std::vector<std::string>{"HalAdjustTurboTsf", "MacIsrScanReceiveRing",
                                                      "MpProcessReceiveRing", "MpCompleteTransmits",
                                                      "MpFlushWaitingSends", "MpFlushTxRings"}));
}

TEST_F(InterruptTest, DeferredHandlerLoopsUntilNoEnabledBitIsPending) {
  // Each pass acknowledges what it re-read; a disabled bit ends the loop.
  int passes = 0;
  gSeams.hook = [&](const std::string& name) {
    if (name != "MpCompleteTransmits") return;
    // Bit 1 is enabled and brings a second pass. In that pass bit 12 is raised, which is
    // acknowledged but disabled, so the count stops at 2 and the chip's status ends at 0.
    if (++passes == 1) chip_.Raise(0x0002);
    if (passes == 2) chip_.Raise(0x1000);
  };
  RunDeferred(0x0001);
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(chip_.Status(), 0);
  RunDeferred(0x1000);
  EXPECT_EQ(passes, 2) << "nothing enabled pending: no pass";
}

TEST_F(InterruptTest, BeaconInterruptsCountByLinkState) {
  struct Case {
    const char* Why;
    USHORT Status;
    UCHAR IbssLinkUp;
    ULONGLONG A, B;
    UCHAR Phase;
  };
  const Case cases[] = {
      {"beacon A in an IBSS", kInterruptBeaconA, 1, 1, 0, 1},
      {"beacon A outside an IBSS is not counted", kInterruptBeaconA, 0, 0, 0, 7},
      {"beacon B", kInterruptBeaconB, 0, 0, 1, 0},
      {"both in an IBSS: A only", kInterruptBeaconA | kInterruptBeaconB, 1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    adapter_->BeaconInterruptsA = adapter_->BeaconInterruptsB = 0;
    // A value that neither beacon sets, so a 7 afterwards proves that the phase was not touched;
    // beacon A sets 1 and beacon B sets 0.
    adapter_->BeaconPhase = 7;
    adapter_->IbssLinkUp = c.IbssLinkUp;
    RunDeferred(c.Status);
    EXPECT_EQ(adapter_->BeaconInterruptsA, c.A);
    EXPECT_EQ(adapter_->BeaconInterruptsB, c.B);
    EXPECT_EQ(adapter_->BeaconPhase, c.Phase);
    std::vector<std::string> calls = gSeams.Take();
    // One sequence stamp for each counted beacon, and none for a beacon A outside an IBSS.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "HalStampBeaconSequence"), c.A + c.B);
  }
}

// Two conditions are tested apart: the mask must let bit 13 through, and bit 13 itself must be
// pending. Bit 12 passes the wider mask in the third case and still reloads nothing.
TEST_F(InterruptTest, BeaconDueInterruptReloadsTheBeaconOnlyOnceTheTimingEnabledIt) {
  struct Case {
    const char* Why;
    USHORT Mask;
    USHORT Status;
    long Reloads;
  };
  const Case cases[] = {
      {"the default mask leaves bit 13 out", kInterruptMaskDefault, 0x2000, 0},
      {"enabled by the beacon timing", kInterruptMaskDefault | 0x3000, 0x2000, 1},
      {"bit 12 alone is no beacon", kInterruptMaskDefault | 0x3000, 0x1000, 0},
      {"with a receive in the same pass", kInterruptMaskDefault | 0x3000, 0x2001, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    // Only the context's mask is changed, since the handler filters the status it was given with
    // this field.
    adapter_->InterruptMask = c.Mask;
    RunDeferred(c.Status);
    const std::vector<std::string> calls = gSeams.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "MacBeaconInterrupt"), c.Reloads);
  }
}

// The outcomes follow the 32-bit unsigned distance from TSF to compare. At TSF 5000, 5500 is 500
// ahead and kept, 7000 is 2000 ahead and pulled in to 6000, and 4000 wraps to a huge distance and
// is armed anew. Across the wrap, 0x100 - 0xFFFFFE00 = 0x300, or 768, so that value is kept. A
// distance of 0 counts as not armed.
TEST_F(InterruptTest, HeavyReceiveArmsTheCompareRegisterAhead) {
  struct Case {
    const char* Why;
    ULONG Tsf, Compare;
    ULONG RxFrames;
    UCHAR LinkUp, PowerSaveMode, Continuous;
    ULONG CompareAfter;
  };
  const Case cases[] = {
      {"unarmed", 5000, 0, 41, 1, 0, 0, 6000},
      {"armed within the next 1000 us is kept", 5000, 5500, 41, 1, 0, 0, 5500},
      {"armed beyond it", 5000, 7000, 41, 1, 0, 0, 6000},
      {"armed at the TSF itself", 5000, 5000, 41, 1, 0, 0, 6000},
      {"armed in the past", 5000, 4000, 41, 1, 0, 0, 6000},
      {"40 frames are not heavy", 5000, 0, 40, 1, 0, 0, 0},
      {"no link", 5000, 0, 41, 0, 0, 0, 0},
      {"power save on", 5000, 0, 41, 1, 1, 0, 0},
      {"armed just past the TSF's wrap is kept", 0xFFFFFE00u, 0x100, 41, 1, 0, 0, 0x100},
      {"continuous mode switched on", 5000, 0, 41, 1, 0, 1, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    chip_.SetTimers(c.Tsf, c.Compare);
    adapter_->RxFramesLastPeriod = c.RxFrames;
    adapter_->LinkUp = c.LinkUp;
    adapter_->PowerSaveMode = c.PowerSaveMode;
    adapter_->Enable_Continute_Timeout_For_CPUC3 = c.Continuous;
    // Cleared for each case so that a 1 afterwards can only come from the handler, which sets it
    // when the enable field is 1.
    adapter_->ContinuousTimer = 0;
    RunDeferred(kInterruptHeavyReceive);
    EXPECT_EQ(chip_.Compare(), c.CompareAfter);
    EXPECT_EQ(adapter_->ContinuousTimer, c.Continuous);
    gSeams.Take();
  }
}

// Radar sampling depends on DFSEnable alone, while the measurement timer needs both
// SpectrumManagement and an active measurement. The retry timer is armed in all five cases.
TEST_F(InterruptTest, TimerInterruptSamplesMeasuresAndArmsThePowerSaveRetry) {
  struct Case {
    const char* Why;
    UCHAR Dfs, SpectrumManagement;
    bool Measuring;
    std::vector<std::string> Calls;
  };
  const Case cases[] = {
      {"neither", 0, 0, false, {}},
      {"DFS", 1, 0, false, {"HalRadarDetectSample"}},
      {"802.11h without a measurement", 0, 1, false, {}},
      {"802.11h measuring", 0, 1, true, {"MacStartMeasurementTimer"}},
      {"both", 1, 1, true, {"HalRadarDetectSample", "MacStartMeasurementTimer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    Recorder::Get().Clear();
    adapter_->DFSEnable = c.Dfs;
    adapter_->SpectrumManagement = c.SpectrumManagement;
    gSeams.measurementActive = c.Measuring;
    // Any non-zero value would do; it makes the reset to 0 checked below visible.
    adapter_->RadarSampleDue = adapter_->MeasurementDue = 1234;
    RunDeferred(kInterruptTimer);
    std::vector<std::string> calls = gSeams.Take();
    // The pass logs its ring and transmit calls as well, so only the two calls of interest are
    // kept, in their order.
    std::vector<std::string> steps;
    for (const std::string& call : calls) {
      if (call == "HalRadarDetectSample" || call == "MacStartMeasurementTimer") steps.push_back(call);
    }
    EXPECT_EQ(steps, c.Calls);
    EXPECT_EQ(adapter_->RadarSampleDue, 0u);
    EXPECT_EQ(adapter_->MeasurementDue, 0u);
    // The handler has only armed the timer: no virtual time has passed yet, so it cannot have run.
    EXPECT_EQ(Recorder::Get().Count("MacPowerSaveRetryTimer"), 0u);
    Clock::Get().SleepFor(2 * kPowerSaveRetryDelayMs * Clock::kMillisecond);  // one-shot: once
    EXPECT_EQ(Recorder::Get().Count("MacPowerSaveRetryTimer"), 1u);
  }
}

// With the TSF at 8000 the next compare value is 8000 + 1000 = 9000. The count is raised before it
// is tested, so a count one below the limit reaches it and still rearms; starting at the limit
// passes it, which leaves the compare at 0 and clears both mode and count.
TEST_F(InterruptTest, ContinuousTimerRearmsEveryMillisecondUntilItsLimit) {
  struct Case {
    const char* Why;
    ULONG CountBefore;
    ULONG CompareAfter;
    UCHAR ContinuousAfter;
    ULONG CountAfter;
  };
  const Case cases[] = {
      {"below the limit: next millisecond", 10, 9000, 1, 11},
      {"reaching the limit is not passing it", kContinuousTimerLimit - 1, 9000, 1,
       kContinuousTimerLimit},
      {"past the limit: the mode ends", kContinuousTimerLimit, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    chip_.SetTimers(8000, 0);
    adapter_->ContinuousTimer = 1;
    MpSetContinuousTimerCount(c.CountBefore);
    RunDeferred(kInterruptTimer);
    EXPECT_EQ(chip_.Compare(), c.CompareAfter);
    EXPECT_EQ(adapter_->ContinuousTimer, c.ContinuousAfter);
    EXPECT_EQ(MpContinuousTimerCount(), c.CountAfter);
    gSeams.Take();
  }
}

// In continuous mode the compare takes the earlier of the next millisecond and the radar due time.
// A due time of 8600 is armed and then cleared to 0, and since 0 counts as due at once, the
// interrupt at 8600 takes the sample. When a sample is taken in this pass, the compare stays at 0.
TEST_F(InterruptTest, ContinuousTimerFollowsTheRadarSchedule) {
  struct Case {
    const char* Why;
    ULONG RadarDue;
    bool Sampled;
    ULONG CompareAfter;
    ULONG RadarDueAfter;
  };
  // TSF 8000: the next millisecond is 9000.
  const Case cases[] = {
      {"due later than the next millisecond", 9500, false, 9000, 9500},
      {"due before the next millisecond", 8600, false, 8600, 0},
      {"due now", 8000, true, 0, 0},
      {"0 counts as due at once", 0, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    // The compare starts at 0 in each case, so a value left by the case before cannot pass for one
    // armed now.
    chip_.SetTimers(8000, 0);
    adapter_->ContinuousTimer = 1;
    adapter_->DFSEnable = 1;
    adapter_->MeasurementDue = 0;  // due at once, but no measurement is active
    adapter_->RadarSampleDue = c.RadarDue;
    RunDeferred(kInterruptTimer);
    std::vector<std::string> calls = gSeams.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "HalRadarDetectSample"), c.Sampled ? 1 : 0);
    EXPECT_EQ(chip_.Compare(), c.CompareAfter);
    EXPECT_EQ(adapter_->RadarSampleDue, c.RadarDueAfter);
  }
}

}  // namespace
