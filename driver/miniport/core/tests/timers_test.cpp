// Timers and work items on virtual time: each timer runs its callback under
// the guard of its row (ref, stop, halt, none) in normal running, after
// surprise removal and while halting; the halt's cancel, flush and
// reference wait leave nothing running on the freed record; work items
// hold a reference until their routine has run.
#include <gtest/gtest.h>

#include <thread>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/references.h"
#include "driver/miniport/tests/deferred_work_fakes.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/core/work_items.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/timers/deferred.h"
#include "platform/kernel/hardware/interrupt_host.h"
#include "platform/kernel/tests/checked_environment.h"

TAMSO_DEFINE_DEFERRED_WORK_FAKES()

namespace {

using deferred_test::Recorder;
using kernel::Clock;

enum Guard { None, Ref, Stop, RefStop, RefHalt, Halt };

// Each timer's callback and guard as the driver's timer register lists them.
struct Expected {
  TimerId Id;
  const char* Callback;
  Guard Kind;
};
constexpr Expected kRegister[] = {
    {TimerId::ContentionWindow, "MacContentionWindowTimer", RefStop},
    {TimerId::RateProbation, "MacRateProbationTimer", Ref},
    {TimerId::JoinTimeout, "MacJoinTimeout", Ref},
    {TimerId::AuthenticationTimeout, "MacAuthenticationTimeout", Ref},
    {TimerId::AssociationTimeout, "MacAssociationTimeout", Ref},
    {TimerId::LedBlink, "MacLedBlinkTimer", RefStop},
    {TimerId::AntennaDiversity, "HalAntennaDiversityTimerCallback", Stop},
    {TimerId::DeadZoneThreshold, "HalDeadZoneThresholdTimerCallback", Stop},
    {TimerId::DeadZoneInspect, "HalDeadZoneInspectTimerCallback", Stop},
    {TimerId::TxPowerTrackingReset, "HalTxPowerTrackingResetTimerCallback", Stop},
    {TimerId::TxPowerTracking, "HalTxPowerTrackingTimerCallback", Stop},
    {TimerId::Roaming, "MacRoamingTimer", RefHalt},
    {TimerId::PowerSave, "MacPowerSaveTimer", Ref},
    {TimerId::Countermeasure1, "SecCountermeasureTimer1", Ref},
    {TimerId::Countermeasure2, "SecCountermeasureTimer2", Ref},
    {TimerId::PreAuthentication, "SecPreauthCandidateTimer", RefStop},
    {TimerId::Dfs, "MacDfsTimer", Ref},
    {TimerId::ChannelSwitchApply, "MacChannelSwitchApplyTimer", RefStop},
    {TimerId::MeasurementReport, "MacMeasurementReportTimer", Ref},
    {TimerId::Protection, "HalProtectionTimerCallback", None},
    {TimerId::Resume, "MpResumeTimerCallback", None},
    {TimerId::ChannelSwitch, "HalChannelSwitchTimerCallback", None},
    {TimerId::Scan, "MacScanTimer", Halt},
    {TimerId::BandSwitch, "MacBandSwitchTimer", None},
    {TimerId::BusyFlag, "MacResetBusyFlagTimer", None},
    {TimerId::PowerSaveRetry, "MacPowerSaveRetryTimer", None},
};

bool HoldsRef(Guard g) { return g == Ref || g == RefStop || g == RefHalt; }
bool StopsOnRemoval(Guard g) { return g == Stop || g == RefStop; }
bool StopsOnHalt(Guard g) { return g != None && g != Ref; }

constexpr UINT kPeriodMs = 100;
// Three periods and a half: a periodic timer left armed fires three times.
constexpr Clock::Time kWatch = 350 * Clock::kMillisecond;

// Frees the record as the end of the halt does (the kernel reports any
// timer still armed or work item still queued in it).
void FreeRecord(AdapterContext* adapter) {
  NdisFreeSpinLock(&adapter->AdapterLock);
  NdisFreeSpinLock(&adapter->TxLock);
  NdisFreeSpinLock(&adapter->BandSwitchLock);
  NdisFreeSpinLock(&adapter->JoinWorkLock);
  NdisFreeMemory(adapter, sizeof(AdapterContext), 0);
}

class DeferredWorkTest : public kernel::testing::CheckedEnvironment {
 protected:
  void SetUp() override {
    CheckedEnvironment::SetUp();
    Recorder::Get().Clear();
    ASSERT_EQ(MpAllocateAdapter(&adapter_), NDIS_STATUS_SUCCESS);
    MpInitializeTimers(adapter_);
  }
  void TearDown() override {
    if (adapter_ != nullptr) {
      MpCancelTimers(adapter_);
      MpFlushTimers();
      FreeRecord(adapter_);
    }
    Recorder::Get().Clear();
    kernel::ResetInterrupts();
    CheckedEnvironment::TearDown();
  }
  static bool Armed(PNDIS_MINIPORT_TIMER timer) { return Clock::Get().IsScheduled(timer->ScheduleId); }

  // The halt's steps for the deferred work, in the order they must run.
  void Halt() {
    std::atomic_ref<UCHAR>(adapter_->Halting).store(1);
    MpCancelTimers(adapter_);
    MpFlushTimers();
    MpDropAdapterReference(adapter_);
    MpWaitForReferences(adapter_);
    FreeRecord(adapter_);
    adapter_ = nullptr;
  }

  AdapterContext* adapter_ = nullptr;
};

enum class State { Running, SurpriseRemoved, Halting };

TEST_F(DeferredWorkTest, EachTimerAppliesTheGuardOfItsRow) {
  for (State state : {State::Running, State::SurpriseRemoved, State::Halting}) {
    for (const Expected& row : kRegister) {
      SCOPED_TRACE(::testing::Message() << row.Callback << " state " << static_cast<int>(state));
      Recorder::Get().Clear();
      adapter_->SurpriseRemoved = state == State::SurpriseRemoved;
      adapter_->Halting = state == State::Halting;
      PNDIS_MINIPORT_TIMER timer = MpTimer(adapter_, row.Id);
      NdisMSetPeriodicTimer(timer, kPeriodMs);
      Clock::Get().SleepFor(kWatch);

      const bool blocked = (state == State::SurpriseRemoved && StopsOnRemoval(row.Kind)) ||
                           (state == State::Halting && StopsOnHalt(row.Kind));
      size_t runs = Recorder::Get().Count(row.Callback);
      if (blocked) {
        EXPECT_EQ(runs, 0u);
      } else if (state == State::Halting) {
        // It works once, and leaves no re-arming behind the halt.
        EXPECT_EQ(runs, 1u);
      } else {
        EXPECT_EQ(runs, 3u);
      }
      // A stop guard cancels its own timer; a callback that ends while the
      // adapter halts disarms its timer; otherwise it stays armed.
      const bool stillArmed = state == State::Running ||
                              (state == State::SurpriseRemoved && !StopsOnRemoval(row.Kind));
      EXPECT_EQ(Armed(timer), stillArmed);
      for (const deferred_test::Call& call : Recorder::Get().Snapshot()) {
        EXPECT_EQ(call.Refs, HoldsRef(row.Kind) ? 2 : 1);
        EXPECT_EQ(call.Level, DISPATCH_LEVEL);
      }
      EXPECT_EQ(adapter_->OutstandingRefs, 1) << "every reference given back";
      BOOLEAN cancelled = FALSE;
      NdisMCancelTimer(timer, &cancelled);
    }
  }
}

TEST_F(DeferredWorkTest, TimersThatAreNeverArmedAreInitialisedWithTheOthers) {
  for (size_t i = 0; i < kTimerCount; ++i) {
    EXPECT_NE(adapter_->Timers[i].TimerFunction, nullptr) << i;
    EXPECT_EQ(adapter_->Timers[i].FunctionContext, adapter_) << i;
  }
  for (TimerId id : {TimerId::DeferredPeerState, TimerId::SignalRate, TimerId::SoftwareBeacon,
                     TimerId::Idle1, TimerId::Idle2}) {
    NdisMSetTimer(MpTimer(adapter_, id), 1);
  }
  Clock::Get().SleepFor(10 * Clock::kMillisecond);
  EXPECT_TRUE(Recorder::Get().Snapshot().empty());
}

// The halt begins while a callback is mid-work and about to re-arm its own
// timer: the halt waits for the work, the re-arming does not survive it,
// and nothing runs on the record after it is freed (the sanitizer build
// sees any such access; the kernel reports a timer armed in freed memory).
TEST_F(DeferredWorkTest, HaltCancelsThenFlushesThenWaitsForReferences) {
  struct Case {
    TimerId Id;
    const char* Callback;
    LONG RefsInWork;
  };
  const Case cases[] = {
      {TimerId::JoinTimeout, "MacJoinTimeout", 2},                // ref
      {TimerId::ChannelSwitch, "HalChannelSwitchTimerCallback", 1},  // none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Callback);
    if (adapter_ == nullptr) {
      ASSERT_EQ(MpAllocateAdapter(&adapter_), NDIS_STATUS_SUCCESS);
      MpInitializeTimers(adapter_);
    }
    Recorder::Get().Clear();
    PNDIS_MINIPORT_TIMER timer = MpTimer(adapter_, c.Id);
    Recorder::Get().Hooks[c.Callback] = [timer](AdapterContext*) {
      NdisStallExecution(10'000);  // 10 ms of work, then the timer again
      NdisMSetTimer(timer, 1);
    };
    NdisMSetTimer(timer, 5);
    Clock::Get().SleepFor(7 * Clock::kMillisecond);  // mid-work
    const Clock::Time begun = Clock::Get().Now();

    Halt();

    EXPECT_GE(Clock::Get().Now(), begun + 8 * Clock::kMillisecond) << "halt waited for the work";
    Clock::Get().SleepFor(100 * Clock::kMillisecond);
    std::vector<deferred_test::Call> calls = Recorder::Get().Snapshot();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Refs, c.RefsInWork);
    EXPECT_TRUE(TakeViolations().empty()) << "no armed timer in the freed record";
  }
}

TEST_F(DeferredWorkTest, ReferenceDropsSetTheirEvents) {
  struct Case {
    const char* Why;
    LONG Start;
    UCHAR ResetActive;
    bool Drained;
    bool ResetDrained;
  };
  const Case cases[] = {
      {"the last reference goes", 1, 0, true, false},
      {"only the adapter's own is left during a reset", 2, 1, false, true},
      {"only the adapter's own is left, no reset", 2, 0, false, false},
      {"more are left during a reset", 3, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    NdisResetEvent(&adapter_->RefsDrainedEvent);
    NdisResetEvent(&adapter_->ResetDrainEvent);
    adapter_->OutstandingRefs = c.Start;
    adapter_->ResetActive = c.ResetActive;
    MpDereferenceAdapter(adapter_);
    EXPECT_EQ(adapter_->OutstandingRefs, c.Start - 1);
    EXPECT_EQ(NdisWaitEvent(&adapter_->RefsDrainedEvent, 1) != 0, c.Drained);
    EXPECT_EQ(NdisWaitEvent(&adapter_->ResetDrainEvent, 1) != 0, c.ResetDrained);
  }
  adapter_->OutstandingRefs = 1;
  adapter_->ResetActive = 0;
}

// A scheduled work item holds a reference until its routine returns, so
// the halt's reference wait ends only after the routine (here still
// running when the halt drops the adapter's own reference).
TEST_F(DeferredWorkTest, WorkItemKeepsTheAdapterUntilItsRoutineHasRun) {
  NDIS_EVENT started;
  NDIS_EVENT release;
  NdisInitializeEvent(&started);
  NdisInitializeEvent(&release);
  std::atomic<bool> routineDone{false};
  Recorder::Get().Hooks["MpRestartNicWorkItem"] = [&](AdapterContext*) {
    NdisSetEvent(&started);
    NdisWaitEvent(&release, 0);
    routineDone = true;
  };
  ASSERT_EQ(MpScheduleWorkItem(adapter_, WorkItemId::NicRestart), NDIS_STATUS_SUCCESS);
  ASSERT_TRUE(NdisWaitEvent(&started, 0));

  std::thread releaser([&] {
    Clock::Get().SleepFor(50 * Clock::kMillisecond);
    NdisSetEvent(&release);
  });
  Halt();
  EXPECT_TRUE(routineDone) << "the halt's wait ended before the routine";
  {
    Clock::IdleScope outside;
    releaser.join();
  }
  std::vector<deferred_test::Call> calls = Recorder::Get().Snapshot();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Refs, 2);
  EXPECT_EQ(calls[0].Level, PASSIVE_LEVEL);
}

TEST_F(DeferredWorkTest, WorkItemStillQueuedIsRefusedAndGivesItsReferenceBack) {
  NDIS_EVENT started;
  NDIS_EVENT release;
  NdisInitializeEvent(&started);
  NdisInitializeEvent(&release);
  // The one worker is held in the first routine, so the second stays queued.
  Recorder::Get().Hooks["MacBandSwitchWorkItem"] = [&](AdapterContext*) {
    NdisSetEvent(&started);
    NdisWaitEvent(&release, 0);
  };
  ASSERT_EQ(MpScheduleWorkItem(adapter_, WorkItemId::BandSwitch), NDIS_STATUS_SUCCESS);
  ASSERT_TRUE(NdisWaitEvent(&started, 0));
  ASSERT_EQ(MpScheduleWorkItem(adapter_, WorkItemId::BandCommand), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(adapter_->OutstandingRefs, 3);

  EXPECT_EQ(MpScheduleWorkItem(adapter_, WorkItemId::BandCommand), NDIS_STATUS_FAILURE);
  EXPECT_EQ(adapter_->OutstandingRefs, 3);
  EXPECT_EQ(TakeViolations(), std::vector<kernel::ViolationKind>{kernel::ViolationKind::WorkItemRequeued});

  NdisSetEvent(&release);
  kernel::WaitForDeferredWork();
  EXPECT_EQ(adapter_->OutstandingRefs, 1);
  EXPECT_EQ(Recorder::Get().Count("MacBandCommandWorkItem"), 1u);
}

}  // namespace
