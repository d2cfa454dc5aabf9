// Checking mode: each kind of violation is detected, and the same calls
// made correctly are not flagged.
#include <functional>
#include <vector>

#include "platform/kernel/deferred.h"
#include "platform/kernel/memory_faults.h"
#include "platform/kernel/ndis.h"
#include "platform/kernel/tests/checked_environment.h"
#include "platform/kernel/tests/probe_miniport.h"

namespace kernel::testing {
namespace {

// What a case gets to work with: a probe miniport with one packet already
// handed to its send handler, and two locks.
struct Scene {
  // The miniport keeps the address of this member as its context, so the scene has to stay in
  // place for as long as a handler can be called.
  Probe probe;
  NDIS_HANDLE miniport = nullptr;
  NDIS_HANDLE packetPool = nullptr;
  NDIS_HANDLE bufferPool = nullptr;
  unsigned char data[64] = {};
  PNDIS_PACKET packet = nullptr;
  NDIS_SPIN_LOCK first{};   // declared to come before `second`
  NDIS_SPIN_LOCK second{};
  NDIS_EVENT event{};
};

// The recorded list is compared with `expected` as a whole, in order and with repeats: a case that
// provokes the same kind twice lists it twice.
struct Case {
  const char* name;
  std::function<void(Scene&)> act;
  std::vector<ViolationKind> expected;  // empty: the clean form
};

void NoOpWork(NDIS_WORK_ITEM*, PVOID) {}
// A time of 0 sets no limit, so this work item holds the worker thread until the event is set.
void WaitForEvent(NDIS_WORK_ITEM*, PVOID event) { NdisWaitEvent(static_cast<NDIS_EVENT*>(event), 0); }
void NoOpTimer(PVOID, PVOID, PVOID, PVOID) {}

// A static inside the function is built on first use. The suite below asks for its size while the
// program's own statics are still being set up, and the tests later index the same list.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"lock taken twice by its holder",
       [](Scene& s) {
         // The second acquire has to come back instead of waiting for its own holder. Two acquires
         // are matched by two releases, and neither release may add a LockNotHeld to the single
         // expected entry.
         NdisAcquireSpinLock(&s.first);
         NdisAcquireSpinLock(&s.first);
         NdisReleaseSpinLock(&s.first);
         NdisReleaseSpinLock(&s.first);
       },
       {ViolationKind::LockReacquired}},
      {"two locks in the declared order",
       [](Scene& s) {
         NdisAcquireSpinLock(&s.first);
         // The outer acquire has already raised the thread to dispatch level, which is what the
         // Dpr form requires; it leaves the level alone. The outer release comes last and brings
         // back passive level.
         NdisDprAcquireSpinLock(&s.second);
         NdisDprReleaseSpinLock(&s.second);
         NdisReleaseSpinLock(&s.first);
       },
       {}},
      {"two locks against the declared order",
       [](Scene& s) {
         NdisAcquireSpinLock(&s.second);
         NdisDprAcquireSpinLock(&s.first);
         NdisDprReleaseSpinLock(&s.first);
         NdisReleaseSpinLock(&s.second);
       },
       {ViolationKind::LockOrder}},
      // A thread that took the pair in order before still checks it once the
      // graph has forgotten the freed lock and learnt the other order.
      {"a lock freed and set up again is learnt afresh",
       [](Scene& s) {
         auto inOrder = [](NDIS_SPIN_LOCK* outer, NDIS_SPIN_LOCK* inner) {
           NdisAcquireSpinLock(outer);
           NdisDprAcquireSpinLock(inner);
           NdisDprReleaseSpinLock(inner);
           NdisReleaseSpinLock(outer);
         };
         // The first call agrees with the declared order. Freeing `second` drops what was known
         // about it, so the second call teaches second before first without a report. Only the
         // third call, first before second again, contradicts that, which gives exactly one
         // LockOrder. A thread that relied on its earlier check of the same pair would miss it.
         inOrder(&s.first, &s.second);
         NdisFreeSpinLock(&s.second);
         NdisAllocateSpinLock(&s.second);
         inOrder(&s.second, &s.first);
         inOrder(&s.first, &s.second);
       },
       {ViolationKind::LockOrder}},
      {"lock released that is not held", [](Scene& s) { NdisReleaseSpinLock(&s.first); },
       {ViolationKind::LockNotHeld}},
      {"send completion with the lock released",
       [](Scene& s) {
         NdisAcquireSpinLock(&s.first);
         NdisReleaseSpinLock(&s.first);
         NdisMSendComplete(s.miniport, s.packet, NDIS_STATUS_SUCCESS);
       },
       {}},
      {"send completion under a lock",
       [](Scene& s) {
         // A completion calls up into the protocol side, which may come straight back into the
         // driver and want the same lock, so holding any lock across the call is a violation.
         NdisAcquireSpinLock(&s.first);
         NdisMSendComplete(s.miniport, s.packet, NDIS_STATUS_SUCCESS);
         NdisReleaseSpinLock(&s.first);
       },
       {ViolationKind::CallbackUnderLock}},
      {"status indication under a lock",
       [](Scene& s) {
         NdisMSendComplete(s.miniport, s.packet, NDIS_STATUS_SUCCESS);
         NdisAcquireSpinLock(&s.first);
         // The indication and its completion are two separate calls upwards, and each is reported,
         // hence two entries for one held lock.
         NdisMIndicateStatus(s.miniport, NDIS_STATUS_MEDIA_CONNECT, nullptr, 0);
         NdisMIndicateStatusComplete(s.miniport);
         NdisReleaseSpinLock(&s.first);
       },
       {ViolationKind::CallbackUnderLock, ViolationKind::CallbackUnderLock}},
      {"receive indication under a lock",
       [](Scene& s) {
         NdisMSendComplete(s.miniport, s.packet, NDIS_STATUS_SUCCESS);
         // With this status the receiver may not keep the packet: it belongs to the miniport again
         // when the indication returns, and no return call follows. The packet is the one that was
         // sent, so its send is completed first.
         NDIS_SET_PACKET_STATUS(s.packet, NDIS_STATUS_RESOURCES);
         NdisAcquireSpinLock(&s.first);
         NdisMIndicateReceivePacket(s.miniport, &s.packet, 1);
         NdisReleaseSpinLock(&s.first);
       },
       {ViolationKind::CallbackUnderLock}},
      {"packet completed twice",
       [](Scene& s) {
         NdisMSendComplete(s.miniport, s.packet, NDIS_STATUS_SUCCESS);
         NdisMSendComplete(s.miniport, s.packet, NDIS_STATUS_SUCCESS);
       },
       {ViolationKind::CompletedTwice}},
      {"packet never completed", [](Scene& s) { CheckQuiescent(); },
       {ViolationKind::NeverCompleted}},
      {"wait at passive level",
       [](Scene& s) {
         NdisMSendComplete(s.miniport, s.packet, NDIS_STATUS_SUCCESS);
         // Nothing sets the event in this case, so the wait runs out after 1 ms. Both calls are
         // allowed here because no lock has raised the level.
         NdisWaitEvent(&s.event, 1);
         NdisMSleep(10);
       },
       {}},
      {"wait and sleep at dispatch level",
       [](Scene& s) {
         NdisMSendComplete(s.miniport, s.packet, NDIS_STATUS_SUCCESS);
         // Taking the lock raises the thread to dispatch level. The wait and the sleep are then
         // reported once each, and the stall adds nothing.
         NdisAcquireSpinLock(&s.first);
         NdisWaitEvent(&s.event, 1);
         NdisMSleep(10);
         NdisStallExecution(10);  // allowed at any level
         NdisReleaseSpinLock(&s.first);
       },
       {ViolationKind::WaitAtDispatch, ViolationKind::WaitAtDispatch}},
      {"work item scheduled while queued",
       [](Scene& s) {
         NdisMSendComplete(s.miniport, s.packet, NDIS_STATUS_SUCCESS);
         static NDIS_WORK_ITEM busy, queued;
         NdisInitializeWorkItem(&busy, WaitForEvent, &s.event);
         NdisInitializeWorkItem(&queued, NoOpWork, nullptr);
         // `busy` blocks on the event that is still unset, so `queued` cannot start, whether or
         // not the worker has already picked `busy` up. That makes the refusal of the second
         // scheduling certain and not a matter of timing.
         EXPECT_EQ(NdisScheduleWorkItem(&busy), NDIS_STATUS_SUCCESS);  // holds the worker
         EXPECT_EQ(NdisScheduleWorkItem(&queued), NDIS_STATUS_SUCCESS);
         EXPECT_EQ(NdisScheduleWorkItem(&queued), NDIS_STATUS_FAILURE);
         NdisSetEvent(&s.event);
         // Both items have to finish before the case returns, since `busy` uses the event inside
         // the scene.
         WaitForDeferredWork();
       },
       {ViolationKind::WorkItemRequeued}},
      {"memory freed with an armed timer in it",
       [](Scene& s) {
         NdisMSendComplete(s.miniport, s.packet, NDIS_STATUS_SUCCESS);
         PVOID block = nullptr;
         ASSERT_EQ(NdisAllocateMemoryWithTag(&block, sizeof(NDIS_MINIPORT_TIMER), MakePoolTag("Test")),
                   NDIS_STATUS_SUCCESS);
         auto* timer = static_cast<NDIS_MINIPORT_TIMER*>(block);
         NdisMInitializeTimer(timer, s.miniport, NoOpTimer, nullptr);
         NdisMSetTimer(timer, 1000);
         NdisFreeMemory(block, sizeof(NDIS_MINIPORT_TIMER), 0);
         // The sleep is 2,000,000 microseconds, or 2 s of virtual time, and the timer was due
         // after 1000 ms, so a timer that survived the free would fire within it.
         NdisMSleep(2000 * 1000);  // the freed timer must not fire
       },
       {ViolationKind::FreedLiveObject}},
      {"memory freed twice",
       [](Scene& s) {
         NdisMSendComplete(s.miniport, s.packet, NDIS_STATUS_SUCCESS);
         PVOID block = nullptr;
         ASSERT_EQ(NdisAllocateMemoryWithTag(&block, 16, MakePoolTag("Test")), NDIS_STATUS_SUCCESS);
         NdisFreeMemory(block, 16, 0);
         // The first free is proper, so only this one may add to the list.
         NdisFreeMemory(block, 16, 0);
       },
       {ViolationKind::BadFree}},
  };
  return cases;
}

// The parameter is an index into Cases(). The fixture already derives from the test base class, so
// only the parameter interface is added.
class CheckingTest : public CheckedEnvironment, public ::testing::WithParamInterface<size_t> {};

// Sets up one scene, runs the case and compares at once, before any cleanup can record something
// of its own.
TEST_P(CheckingTest, DetectsExactlyTheViolationOfTheCase) {
  const Case& c = Cases()[GetParam()];
  Scene s;
  s.miniport = StartProbe(s.probe);
  ASSERT_NE(s.miniport, nullptr);
  NDIS_STATUS status;
  NdisAllocatePacketPool(&status, &s.packetPool, 4, 0);
  NdisAllocateBufferPool(&status, &s.bufferPool, 4);
  s.packet = MakePacket(s.packetPool, s.bufferPool, s.data, sizeof s.data);
  // From here the packet counts as outstanding, because the probe keeps it without completing it.
  // Completing it is left to the case.
  SendPackets(s.miniport, &s.packet, 1);
  NdisAllocateSpinLock(&s.first);
  NdisAllocateSpinLock(&s.second);
  DeclareLockOrder(&s.first, &s.second);
  NdisInitializeEvent(&s.event);

  c.act(s);

  // Taking the violations also clears them; otherwise the fixture's TearDown would fail each case
  // that provokes one on purpose.
  EXPECT_EQ(TakeViolations(), c.expected) << c.name;
  EXPECT_EQ(CurrentIrql(), PASSIVE_LEVEL) << c.name;
  EXPECT_EQ(HeldLockCount(), 0u) << c.name;
  // A case that left its packet uncompleted gets a NeverCompleted here. It is no part of what the
  // case tests, so it is cleared before the packet is freed.
  CheckQuiescent();
  ClearViolations();
  FreePacket(s.packet);
  NdisFreeBufferPool(s.bufferPool);
  NdisFreePacketPool(s.packetPool);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckingTest, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           // Test names may hold only letters, digits and underscores, and must
                           // differ within the suite: "memory freed twice" becomes
                           // "memory_freed_twice".
                           std::string name = Cases()[info.param].name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

class AbortOnViolationTest : public CheckedEnvironment {};

// The statement runs in a child process, so neither the abort setting nor the violation reaches
// this one, and TearDown still finds an empty list.
TEST_F(AbortOnViolationTest, AbortsAtTheFirstViolationWhenAsked) {
  EXPECT_DEATH(
      {
        SetAbortOnViolation(true);
        NDIS_SPIN_LOCK lock{};
        NdisReleaseSpinLock(&lock);
      },
      "lock released but not held");
}

}  // namespace
}  // namespace kernel::testing
