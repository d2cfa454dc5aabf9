// What a halt leaves behind, each left by a tiny miniport of its own whose
// halt is clean but for one fault: a timer still armed, a timer or work
// item that runs after the halt and calls NDIS on the halted handle,
// memory allocated for the adapter (in a handler or in a work item it
// queued) still allocated. Checking mode reports each as Driver Verifier
// would, naming it, and nothing when the halt is clean; a call on the
// halted handle is refused.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/clock/clock.h"
#include "platform/kernel/timers/deferred.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/tests/checked_environment.h"
#include "platform/kernel/tests/test_miniport_registration.h"

namespace kernel::testing {
namespace {

constexpr ULONG kTag = MakePoolTag("tiny");
constexpr UINT kBlockBytes = 64;
constexpr UINT kWorkBlockBytes = 32;

enum class Fault {
  kNone,
  kTimerLeftArmed,          // the halt arms its timer (which does nothing)
  kTimerIndicatesAfterHalt, // the halt arms its timer, which indicates a status
  kWorkLogsAfterHalt,       // the halt queues a work item that writes the error log once it returned
  kBlockKept,               // the halt does not free the block of its initialise
  kWorkBlockKept,           // the block a work item of the initialise allocated is not freed
};

struct Tiny {
  Fault fault = Fault::kNone;
  NDIS_HANDLE handle = nullptr;
  NDIS_MINIPORT_TIMER timer{};
  NDIS_WORK_ITEM work{};
  NDIS_EVENT haltReturned{};
  NDIS_EVENT workDone{};
  PVOID block = nullptr;
  PVOID workBlock = nullptr;
  bool timerFired = false;
  bool halting = false;  // the work item is the halt's
};
Tiny* gTiny = nullptr;

void TimerFires(PVOID, PVOID context, PVOID, PVOID) {
  auto* t = static_cast<Tiny*>(context);
  t->timerFired = true;
  if (t->fault == Fault::kTimerIndicatesAfterHalt) NdisMIndicateStatus(t->handle, NDIS_STATUS_MEDIA_CONNECT, nullptr, 0);
}

void WorkRuns(PNDIS_WORK_ITEM, PVOID context) {
  auto* t = static_cast<Tiny*>(context);
  if (t->halting) {
    // Queued by the halt: it acts once the halt has returned.
    NdisWaitEvent(&t->haltReturned, 0);
    NdisWriteErrorLogEntry(t->handle, NDIS_ERROR_CODE_HARDWARE_FAILURE, 0);
  } else {
    // Queued by the initialise: memory the adapter's work item allocates.
    NdisAllocateMemoryWithTag(&t->workBlock, kWorkBlockBytes, kTag);
  }
  NdisSetEvent(&t->workDone);
}

NDIS_STATUS TinyInitialize(PNDIS_STATUS, PUINT selected, PNDIS_MEDIUM, UINT, NDIS_HANDLE handle, NDIS_HANDLE) {
  Tiny& t = *gTiny;
  *selected = 0;
  t.handle = handle;
  NdisMSetAttributesEx(handle, &t, 0, NDIS_ATTRIBUTE_DESERIALIZE, NdisInterfacePci);
  NdisMInitializeTimer(&t.timer, handle, TimerFires, &t);
  NdisInitializeEvent(&t.haltReturned);
  NdisInitializeEvent(&t.workDone);
  NdisInitializeWorkItem(&t.work, WorkRuns, &t);
  if (NdisAllocateMemoryWithTag(&t.block, kBlockBytes, kTag) != NDIS_STATUS_SUCCESS) return NDIS_STATUS_RESOURCES;
  NdisScheduleWorkItem(&t.work);
  NdisWaitEvent(&t.workDone, 0);
  return NDIS_STATUS_SUCCESS;
}

void TinyHalt(NDIS_HANDLE) {
  Tiny& t = *gTiny;
  BOOLEAN cancelled = FALSE;
  NdisMCancelTimer(&t.timer, &cancelled);
  switch (t.fault) {
    case Fault::kTimerLeftArmed:
    case Fault::kTimerIndicatesAfterHalt:
      NdisMSetTimer(&t.timer, 50);
      break;
    case Fault::kWorkLogsAfterHalt:
      t.halting = true;
      NdisScheduleWorkItem(&t.work);
      break;
    default:
      break;
  }
  if (t.fault != Fault::kBlockKept) {
    NdisFreeMemory(t.block, kBlockBytes, 0);
    t.block = nullptr;
  }
  if (t.fault != Fault::kWorkBlockKept && t.workBlock != nullptr) {
    NdisFreeMemory(t.workBlock, kWorkBlockBytes, 0);
    t.workBlock = nullptr;
  }
}

uint32_t TinyEntry(DRIVER_OBJECT* driverObject, NDIS_STRING* registryPath) {
  return RegisterTestMiniport(driverObject, registryPath, [](NDIS_MINIPORT_CHARACTERISTICS& c) {
    c.InitializeHandler = TinyInitialize;
    c.HaltHandler = TinyHalt;
  });
}

using HaltFaultsTest = CheckedEnvironment;

TEST_F(HaltFaultsTest, EachFaultTheHaltLeavesIsReportedAsNamedAndACleanHaltIsNot) {
  struct Case {
    const char* why;
    Fault fault;
    std::vector<std::pair<ViolationKind, std::string>> reported;  // in order, each with words of its text
  } cases[] = {
      {"a clean halt", Fault::kNone, {}},
      {"a timer armed by the halt, which fires harmlessly later",
       Fault::kTimerLeftArmed,
       {{ViolationKind::TimerArmedAtHalt, "armed when HaltHandler returned"}}},
      {"a timer armed by the halt, which indicates a status on the halted handle",
       Fault::kTimerIndicatesAfterHalt,
       {{ViolationKind::TimerArmedAtHalt, "armed when HaltHandler returned"},
        {ViolationKind::CallAfterHalt, "NdisMIndicateStatus on the adapter"}}},
      {"a work item queued by the halt writes the error log after it",
       Fault::kWorkLogsAfterHalt,
       {{ViolationKind::CallAfterHalt, "NdisWriteErrorLogEntry on the adapter"}}},
      {"the block of the initialise not freed",
       Fault::kBlockKept,
       {{ViolationKind::MemoryLeftAtHalt, "1 blocks (64 bytes, tags tiny) still allocated when HaltHandler returned"}}},
      {"the block a work item of the adapter allocated not freed",
       Fault::kWorkBlockKept,
       {{ViolationKind::MemoryLeftAtHalt, "1 blocks (32 bytes, tags tiny)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Tiny tiny;
    tiny.fault = c.fault;
    gTiny = &tiny;
    LoadedDriver driver;
    CallDriverEntry(TinyEntry, "tiny", driver);
    NDIS_HANDLE miniport = CreateMiniportInstance("tiny", nullptr);
    ASSERT_NE(miniport, nullptr);
    ASSERT_EQ(InitializeMiniport(miniport), NDIS_STATUS_SUCCESS);
    ASSERT_TRUE(Violations().empty()) << DescribeViolations();
    const size_t logBefore = ErrorLog().size();

    HaltMiniport(miniport);
    NdisSetEvent(&tiny.haltReturned);
    // Past the timer's time, and every work item run.
    Clock::Get().SleepFor(200 * Clock::kMillisecond);
    WaitForDeferredWork();

    const std::vector<Violation> seen = Violations();
    const std::string described = DescribeViolations();
    ClearViolations();
    ASSERT_EQ(seen.size(), c.reported.size()) << described;
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].Kind, c.reported[i].first) << described;
      EXPECT_NE(seen[i].What.find(c.reported[i].second), std::string::npos) << seen[i].What;
    }
    // A call on the halted handle did nothing.
    EXPECT_EQ(ErrorLog().size(), logBefore);
    EXPECT_EQ(tiny.timerFired,
              c.fault == Fault::kTimerLeftArmed || c.fault == Fault::kTimerIndicatesAfterHalt);

    // What the faulty halts left, given back for the next case.
    if (tiny.block != nullptr) NdisFreeMemory(tiny.block, kBlockBytes, 0);
    if (tiny.workBlock != nullptr) NdisFreeMemory(tiny.workBlock, kWorkBlockBytes, 0);
    DestroyMiniportInstance(miniport);
    ASSERT_TRUE(Violations().empty()) << DescribeViolations();
    gTiny = nullptr;
  }
}

}  // namespace
}  // namespace kernel::testing
