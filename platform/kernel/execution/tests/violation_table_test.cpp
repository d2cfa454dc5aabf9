// The violations NDIS would stop a system for, each committed by a tiny
// miniport of its own through the handlers the host calls, and the same
// miniport written correctly: the first is reported once, as named, with
// the call it made; the second is not reported at all.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/execution/execution.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/ndis/ndis_interrupt.h"
#include "platform/kernel/tests/checked_environment.h"
#include "platform/kernel/tests/probe_miniport.h"
#include "platform/kernel/tests/test_miniport_registration.h"

namespace kernel::testing {
namespace {

// What a tiny miniport works with. Its handlers call the row's steps.
struct Tiny {
  // Filled in by TinyInitialize, since the steps need it for their NDIS calls.
  NDIS_HANDLE handle = nullptr;
  bool faulty = false;  // the row's violating form
  NDIS_SPIN_LOCK a{};
  NDIS_SPIN_LOCK b{};
  NDIS_MINIPORT_TIMER timer{};
  NDIS_MINIPORT_INTERRUPT interrupt{};  // never registered: no ISR to exclude
  NPAGED_LOOKASIDE_LIST lookaside{};
  // The packet the miniport still owes a completion; null once Complete has answered it.
  PNDIS_PACKET kept = nullptr;
  // Null means that there is nothing for the halt step to free.
  PVOID block = nullptr;
  // 0xFF marks that no step recorded a level, which tells the test to skip that check.
  KIRQL levelAfter = 0xFF;
};

using Step = std::function<void(Tiny&)>;

// One violation, with the steps that commit it or avoid it. The test drives the steps in field
// order, and an empty step makes its handler do nothing extra.
struct Row {
  const char* name;
  Step initialize;  // at passive level
  Step send;        // at dispatch level, with one packet in `kept`
  Step query;       // at dispatch level, on a second thread
  Step shutdown;    // at device level
  Step halt;        // at passive level
  ViolationKind kind;
  const char* named;  // the call the report names
};

// Handlers are plain function pointers and cannot capture, so they reach the running case through
// these two globals. The test sets both before loading the driver and clears them at its end.
Tiny* gTiny = nullptr;
const Row* gRow = nullptr;

void Run(const Step& step) {
  // Calling an empty std::function throws, and most rows leave some steps out.
  if (step) step(*gTiny);
}

// Prepares the locks and timer for every row before running the row's own step, so a step can rely
// on them.
NDIS_STATUS TinyInitialize(PNDIS_STATUS, PUINT selected, PNDIS_MEDIUM, UINT, NDIS_HANDLE handle,
                           NDIS_HANDLE) {
  *selected = 0;
  gTiny->handle = handle;
  NdisMSetAttributesEx(handle, gTiny, 0, NDIS_ATTRIBUTE_DESERIALIZE, NdisInterfacePci);
  NdisAllocateSpinLock(&gTiny->a);
  NdisAllocateSpinLock(&gTiny->b);
  // The callback is empty because no row arms the timer; one row only cancels it.
  NdisMInitializeTimer(&gTiny->timer, handle, [](PVOID, PVOID, PVOID, PVOID) {}, nullptr);
  Run(gRow->initialize);
  return NDIS_STATUS_SUCCESS;
}

void TinySend(NDIS_HANDLE, PPNDIS_PACKET packets, UINT) {
  gTiny->kept = packets[0];
  Run(gRow->send);
}

NDIS_STATUS TinyQuery(NDIS_HANDLE, NDIS_OID, PVOID, ULONG, PULONG, PULONG) {
  Run(gRow->query);
  return NDIS_STATUS_SUCCESS;
}

void TinyShutdown(PVOID) { Run(gRow->shutdown); }

void TinyHalt(NDIS_HANDLE) {
  // The row's step runs before the locks are freed, so it may still use them.
  Run(gRow->halt);
  NdisFreeSpinLock(&gTiny->a);
  NdisFreeSpinLock(&gTiny->b);
}

uint32_t TinyEntry(DRIVER_OBJECT* driverObject, NDIS_STRING* registryPath) {
  return RegisterTestMiniport(driverObject, registryPath, [](NDIS_MINIPORT_CHARACTERISTICS& c) {
    c.InitializeHandler = TinyInitialize;
    c.SendPacketsHandler = TinySend;
    c.QueryInformationHandler = TinyQuery;
    c.AdapterShutdownHandler = TinyShutdown;
    c.HaltHandler = TinyHalt;
  });
}

void Complete(Tiny& t) {
  // Makes a second call harmless. In the device-level row, the clean form completes during send,
  // and the shutdown step then finds nothing left to complete.
  if (t.kept == nullptr) return;
  NdisMSendComplete(t.handle, t.kept, NDIS_STATUS_SUCCESS);
  t.kept = nullptr;
}

// Nests the two locks, which teaches the checker that first comes before second. The Dpr calls do
// not raise the level, so the caller must already be at dispatch.
void TakeInOrder(NDIS_SPIN_LOCK* first, NDIS_SPIN_LOCK* second) {
  NdisDprAcquireSpinLock(first);
  NdisDprAcquireSpinLock(second);
  NdisDprReleaseSpinLock(second);
  NdisDprReleaseSpinLock(first);
}

void TakeOne(NDIS_SPIN_LOCK* lock) {
  NdisDprAcquireSpinLock(lock);
  NdisDprReleaseSpinLock(lock);
}

// Runs inside the synchronise routine in both forms; only the faulty one indicates from there.
BOOLEAN IndicateInside(PVOID context) {
  auto* t = static_cast<Tiny*>(context);
  if (t->faulty) NdisMIndicateStatus(t->handle, NDIS_STATUS_MEDIA_CONNECT, nullptr, 0);
  return TRUE;
}

const std::vector<Row>& Rows() {
  // Built on first use, so the table is ready whenever the suite's instantiation asks for its
  // size, and references to its rows stay valid.
  static const std::vector<Row> rows = {
      {"two locks taken in both orders on two threads", nullptr,
       [](Tiny& t) {
         // Send runs before query, so a before b is already learnt when the second thread takes
         // its pair.
         TakeInOrder(&t.a, &t.b);
         Complete(t);
       },
       [](Tiny& t) { t.faulty ? TakeInOrder(&t.b, &t.a) : TakeInOrder(&t.a, &t.b); }, nullptr,
       nullptr, ViolationKind::LockOrder, "NdisDprAcquireSpinLock"},
      {"three locks taken round a cycle", nullptr,
       [](Tiny& t) {
         // a before b here, b before c below: a cycle closes when the
         // query takes a while holding c.
         TakeInOrder(&t.a, &t.b);
         Complete(t);
       },
       [](Tiny& t) {
         // Tiny has only two locks, so the third lives here. It is set up and freed on each run,
         // which also makes the checker forget its orders.
         static NDIS_SPIN_LOCK c;
         NdisAllocateSpinLock(&c);
         TakeInOrder(&t.b, &c);
         // With a before b and b before c learnt, taking a under c closes the cycle without a and
         // c ever having been seen as a direct pair.
         t.faulty ? TakeInOrder(&c, &t.a) : TakeInOrder(&t.a, &c);
         NdisFreeSpinLock(&c);
       },
       nullptr, nullptr, ViolationKind::LockOrder, "NdisDprAcquireSpinLock"},
      {"NdisDprAcquireSpinLock above dispatch level", nullptr,
       [](Tiny& t) {
         Complete(t);
         // The same acquisition is legal here at dispatch level; the faulty form makes it from
         // shutdown, at device level.
         if (!t.faulty) TakeOne(&t.a);
       },
       nullptr,
       [](Tiny& t) {
         if (t.faulty) TakeOne(&t.a);
       },
       nullptr, ViolationKind::WrongIrql, "NdisDprAcquireSpinLock above dispatch level"},
      {"locks released out of order",
       [](Tiny& t) {
         NdisAcquireSpinLock(&t.a);
         NdisAcquireSpinLock(&t.b);
         // The faulty form releases a while b, taken after it, is still held. Both forms release
         // each lock once, so the order is the only difference.
         NdisReleaseSpinLock(t.faulty ? &t.a : &t.b);
         NdisReleaseSpinLock(t.faulty ? &t.b : &t.a);
         // The level must be back to passive whichever order was used; the test checks this value
         // at the end.
         t.levelAfter = CurrentIrql();
       },
       Complete, nullptr, nullptr, nullptr, ViolationKind::LockReleaseOrder, "NdisReleaseSpinLock"},
      {"send completion at device level", nullptr,
       [](Tiny& t) {
         // The faulty form keeps the packet, so shutdown becomes the first place it is completed.
         if (!t.faulty) Complete(t);
       },
       nullptr, Complete, nullptr, ViolationKind::CallbackAtDeviceLevel,
       "NdisMSendComplete at device level"},
      {"status indication inside a synchronise routine", nullptr,
       [](Tiny& t) {
         Complete(t);
         NdisMSynchronizeWithInterrupt(&t.interrupt, reinterpret_cast<PVOID>(IndicateInside), &t);
         // The clean form sends the same status, but only after the synchronise routine has
         // returned.
         if (!t.faulty) NdisMIndicateStatus(t.handle, NDIS_STATUS_MEDIA_CONNECT, nullptr, 0);
       },
       nullptr, nullptr, nullptr, ViolationKind::CallbackAtDeviceLevel,
       "NdisMIndicateStatus inside a synchronise routine"},
      {"lookaside list created at dispatch level",
       [](Tiny& t) {
         // The clean form creates the list at passive level. Either way it exists by the time send
         // deletes it.
         if (!t.faulty) NdisInitializeNPagedLookasideList(&t.lookaside, nullptr, nullptr, 0, 96, 0, 0);
       },
       [](Tiny& t) {
         if (t.faulty) NdisInitializeNPagedLookasideList(&t.lookaside, nullptr, nullptr, 0, 96, 0, 0);
         NdisDeleteNPagedLookasideList(&t.lookaside);
         Complete(t);
       },
       nullptr, nullptr, nullptr, ViolationKind::WrongIrql,
       "NdisInitializeNPagedLookasideList at dispatch level, passive level only"},
      {"timer cancelled at device level", nullptr,
       [](Tiny& t) {
         Complete(t);
         BOOLEAN cancelled;
         if (!t.faulty) NdisMCancelTimer(&t.timer, &cancelled);
       },
       nullptr,
       [](Tiny& t) {
         BOOLEAN cancelled;
         if (t.faulty) NdisMCancelTimer(&t.timer, &cancelled);
       },
       nullptr, ViolationKind::WrongIrql, "NdisMCancelTimer at device level, at most dispatch level"},
      {"memory allocated at device level", nullptr,
       [](Tiny& t) {
         Complete(t);
         if (!t.faulty) NdisAllocateMemoryWithTag(&t.block, 16, 0);
       },
       nullptr,
       [](Tiny& t) {
         if (t.faulty) NdisAllocateMemoryWithTag(&t.block, 16, 0);
       },
       [](Tiny& t) {
         // Both forms allocate the block, so it is given back here; otherwise the halt would
         // report left-over memory as a second violation.
         if (t.block != nullptr) NdisFreeMemory(t.block, 16, 0);
       },
       ViolationKind::WrongIrql,
       "NdisAllocateMemoryWithTag at device level, at most dispatch level"},
      {"packet left uncompleted when the halt returns", nullptr, nullptr, nullptr, nullptr,
       [](Tiny& t) {
         // The faulty form returns from halt still owing the packet, which the host notices after
         // the handler.
         if (!t.faulty) Complete(t);
       },
       ViolationKind::NeverCompleted, "after HaltHandler"},
  };
  return rows;
}

// The parameter is a row index paired with whether to run the faulty form.
class ViolationTableTest : public CheckedEnvironment,
                           public ::testing::WithParamInterface<std::tuple<size_t, bool>> {};

// Takes one miniport through load, initialize, send, query, shutdown and halt, then compares the
// recorded violations with the row. A clean form must leave none; a faulty form must leave exactly
// one, of the row's kind and naming the row's call.
TEST_P(ViolationTableTest, ReportedAsNamedOnlyInTheFaultyForm) {
  const Row& row = Rows()[std::get<0>(GetParam())];
  Tiny tiny;
  tiny.faulty = std::get<1>(GetParam());
  gTiny = &tiny;
  gRow = &row;
  LoadedDriver driver;
  CallDriverEntry(TinyEntry, "tiny", driver);
  NDIS_HANDLE miniport = CreateMiniportInstance("tiny", nullptr);
  ASSERT_NE(miniport, nullptr);
  ASSERT_EQ(InitializeMiniport(miniport), NDIS_STATUS_SUCCESS);

  NDIS_STATUS status;
  NDIS_HANDLE packetPool = nullptr;
  NDIS_HANDLE bufferPool = nullptr;
  unsigned char data[60] = {};
  NdisAllocatePacketPool(&status, &packetPool, 2, 0);
  NdisAllocateBufferPool(&status, &bufferPool, 2);
  PNDIS_PACKET packet = MakePacket(packetPool, bufferPool, data, sizeof data);
  SendPackets(miniport, &packet, 1);
  // A second thread is needed to show that lock orders are learnt across threads. It is joined
  // before shutdown, so the steps never overlap.
  std::thread second([miniport] {
    ULONG written = 0, needed = 0;
    QueryInformation(miniport, 0x00010101, nullptr, 0, &written, &needed);
  });
  second.join();
  Shutdown(miniport);
  HaltMiniport(miniport);

  std::vector<Violation> seen = Violations();
  const std::string described = DescribeViolations();
  // Copied above and emptied here, so the expected violation does not outlive the checks on it.
  ClearViolations();
  if (!tiny.faulty) {
    EXPECT_TRUE(seen.empty()) << row.name << ":\n" << described;
  } else {
    ASSERT_FALSE(seen.empty()) << row.name;
    EXPECT_EQ(seen[0].Kind, row.kind) << row.name << ": " << ViolationName(seen[0].Kind);
    EXPECT_NE(seen[0].What.find(row.named), std::string::npos) << seen[0].What;
    // A count of one also catches a faulty form that sets off a further, unintended violation.
    EXPECT_EQ(seen.size(), 1u) << row.name << ":\n" << described;
  }
  if (tiny.levelAfter != 0xFF) {
    EXPECT_EQ(tiny.levelAfter, PASSIVE_LEVEL) << row.name;
  }
  // Checks that no step left the test's own thread at a raised level or holding a lock.
  EXPECT_EQ(CurrentIrql(), PASSIVE_LEVEL);
  EXPECT_EQ(HeldLockCount(), 0u);

  FreePacket(packet);
  NdisFreeBufferPool(bufferPool);
  NdisFreePacketPool(packetPool);
  DestroyMiniportInstance(miniport);
  gTiny = nullptr;
  gRow = nullptr;
}

// Runs each row in both forms: ten rows give twenty tests.
INSTANTIATE_TEST_SUITE_P(
    Rows, ViolationTableTest,
    ::testing::Combine(::testing::Range<size_t>(0, Rows().size()), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<size_t, bool>>& info) {
      std::string name = Rows()[std::get<0>(info.param)].name;
      for (char& ch : name) {
        // GoogleTest accepts only letters, digits and underscores here, so "locks released out of
        // order" becomes "locks_released_out_of_order_faulty" or "_clean".
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name + (std::get<1>(info.param) ? "_faulty" : "_clean");
    });

}  // namespace
}  // namespace kernel::testing
