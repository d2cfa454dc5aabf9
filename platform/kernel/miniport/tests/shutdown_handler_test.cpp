// The calls the host makes by itself, as NDIS does. Its shutdown call
// reaches the registered shutdown handler with its context, else the
// characteristics slot with the adapter's context, at device level, and
// only between a successful initialise and the halt; a registration the
// halt leaves behind is reported and forgotten. Its hang check runs every
// 2 s (or the period the miniport asked for) between the initialise and the
// halt, none while the adapter is in a low-power state, and a hang it
// reports is answered by the reset and the bindings' addressing again.
#include <cstring>
#include <vector>

#include "platform/kernel/clock/clock.h"
#include "platform/kernel/ndis/ndis_oids.h"

#include "platform/kernel/execution/execution.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/tests/checked_environment.h"
#include "platform/kernel/tests/test_miniport_registration.h"

namespace kernel::testing {
namespace {

// What the small driver of these tests does, and what its shutdown saw.
struct Script {
  bool slot = false;           // fills the characteristics slot
  bool registers = false;      // registers a handler in its initialise
  bool failInitialize = false;
  bool deregisters = false;    // deregisters it in its halt
  int adapter = 0;             // the adapter context
  int registered = 0;          // the registered handler's context
  std::vector<PVOID> contexts{};  // one per shutdown call
  std::vector<KIRQL> levels{};
};
Script* gScript = nullptr;

void RecordShutdown(PVOID context) {
  gScript->contexts.push_back(context);
  gScript->levels.push_back(CurrentIrql());
}

NDIS_STATUS ScriptInitialize(PNDIS_STATUS, PUINT selected, PNDIS_MEDIUM, UINT, NDIS_HANDLE miniport,
                             NDIS_HANDLE) {
  *selected = 0;
  NdisMSetAttributesEx(miniport, &gScript->adapter, 0, NDIS_ATTRIBUTE_DESERIALIZE, NdisInterfacePci);
  if (gScript->registers) NdisMRegisterAdapterShutdownHandler(miniport, &gScript->registered, RecordShutdown);
  if (gScript->failInitialize) {
    if (gScript->registers) NdisMDeregisterAdapterShutdownHandler(miniport);
    return NDIS_STATUS_FAILURE;
  }
  return NDIS_STATUS_SUCCESS;
}

NDIS_HANDLE gMiniport = nullptr;
void ScriptHalt(NDIS_HANDLE) {
  if (gScript->deregisters) NdisMDeregisterAdapterShutdownHandler(gMiniport);
}

uint32_t ScriptDriverEntry(DRIVER_OBJECT* driverObject, NDIS_STRING* registryPath) {
  return RegisterTestMiniport(driverObject, registryPath, [](NDIS_MINIPORT_CHARACTERISTICS& c) {
    c.InitializeHandler = ScriptInitialize;
    c.HaltHandler = ScriptHalt;
    if (gScript->slot) c.AdapterShutdownHandler = RecordShutdown;
  });
}

class ShutdownHandlerTest : public CheckedEnvironment {
 protected:
  void TearDown() override {
    if (gMiniport != nullptr) DestroyMiniportInstance(gMiniport);
    gMiniport = nullptr;
    UnloadAllDrivers();
    CheckedEnvironment::TearDown();
  }
};

TEST_F(ShutdownHandlerTest, ReachesTheHandlerOnlyWhileTheAdapterRuns) {
  enum class Context { kNone, kRegistered, kAdapter };
  struct Case {
    const char* why;
    Script script;
    bool halt;  // the halt runs before the shutdown
    Context called;
    std::vector<ViolationKind> violations;
  };
  const Case cases[] = {
      {"registered handler", {.registers = true}, false, Context::kRegistered, {}},
      {"characteristics slot", {.slot = true}, false, Context::kAdapter, {}},
      {"a registration takes the place of the slot", {.slot = true, .registers = true}, false,
       Context::kRegistered, {}},
      {"failed initialise", {.slot = true, .failInitialize = true}, false, Context::kNone, {}},
      {"halted, the registration given back", {.registers = true, .deregisters = true}, true,
       Context::kNone, {}},
      {"halted, the registration left behind", {.registers = true}, true, Context::kNone,
       {ViolationKind::ShutdownHandlerLeft}},
      {"halted, the slot", {.slot = true}, true, Context::kNone, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Script script = c.script;
    gScript = &script;
    LoadedDriver driver;
    CallDriverEntry(ScriptDriverEntry, "script", driver);
    gMiniport = CreateMiniportInstance("script", nullptr);
    ASSERT_NE(gMiniport, nullptr);
    EXPECT_EQ(InitializeMiniport(gMiniport) == NDIS_STATUS_SUCCESS, !script.failInitialize);
    if (c.halt) HaltMiniport(gMiniport);
    EXPECT_EQ(TakeViolations(), c.violations);
    if (c.halt) {
      EXPECT_EQ(RegisteredShutdownHandler(gMiniport), nullptr);
    }

    Shutdown(gMiniport);
    switch (c.called) {
      case Context::kNone: EXPECT_TRUE(script.contexts.empty()); break;
      case Context::kRegistered:
        EXPECT_EQ(script.contexts, std::vector<PVOID>{&script.registered});
        EXPECT_EQ(script.levels, std::vector<KIRQL>{DEVICE_LEVEL});
        break;
      case Context::kAdapter:
        EXPECT_EQ(script.contexts, std::vector<PVOID>{&script.adapter});
        EXPECT_EQ(script.levels, std::vector<KIRQL>{DEVICE_LEVEL});
        break;
    }
    DestroyMiniportInstance(gMiniport);
    gMiniport = nullptr;
    UnloadAllDrivers();
  }
  gScript = nullptr;
}


// The small driver of the hang-check tests: what NDIS called, and when.
struct HangScript {
  UINT period = 0;              // what it gives NdisMSetAttributesEx
  unsigned hungOnCall = 0;      // the hang check that reports a hang (0: none)
  int adapter = 0;
  std::vector<Clock::Time> checks{};
  std::vector<KIRQL> checkLevels{};
  std::vector<Clock::Time> resets{};
  std::vector<std::pair<NDIS_OID, ULONG>> sets{};  // OIDs set, with their first ULONG
};
HangScript* gHang = nullptr;

NDIS_STATUS HangInitialize(PNDIS_STATUS, PUINT selected, PNDIS_MEDIUM, UINT, NDIS_HANDLE miniport, NDIS_HANDLE) {
  *selected = 0;
  NdisMSetAttributesEx(miniport, &gHang->adapter, gHang->period, NDIS_ATTRIBUTE_DESERIALIZE, NdisInterfacePci);
  return NDIS_STATUS_SUCCESS;
}
void HangHalt(NDIS_HANDLE) {}
BOOLEAN HangCheck(NDIS_HANDLE context) {
  EXPECT_EQ(context, &gHang->adapter);
  gHang->checks.push_back(Clock::Get().Now());
  gHang->checkLevels.push_back(CurrentIrql());
  return gHang->checks.size() == gHang->hungOnCall;
}
NDIS_STATUS HangReset(PBOOLEAN addressingReset, NDIS_HANDLE) {
  gHang->resets.push_back(Clock::Get().Now());
  *addressingReset = TRUE;
  return NDIS_STATUS_SUCCESS;
}
NDIS_STATUS HangSet(NDIS_HANDLE, NDIS_OID oid, PVOID buffer, ULONG length, PULONG read, PULONG needed) {
  ULONG value = 0;
  if (length >= sizeof value) std::memcpy(&value, buffer, sizeof value);
  gHang->sets.emplace_back(oid, value);
  *read = length;
  *needed = 0;
  return NDIS_STATUS_SUCCESS;
}
NDIS_STATUS HangQuery(NDIS_HANDLE, NDIS_OID, PVOID, ULONG, PULONG written, PULONG) {
  *written = 0;
  return NDIS_STATUS_NOT_SUPPORTED;
}

uint32_t HangDriverEntry(DRIVER_OBJECT* driverObject, NDIS_STRING* registryPath) {
  return RegisterTestMiniport(driverObject, registryPath, [](NDIS_MINIPORT_CHARACTERISTICS& c) {
    c.InitializeHandler = HangInitialize;
    c.HaltHandler = HangHalt;
    c.CheckForHangHandler = HangCheck;
    c.ResetHandler = HangReset;
    c.SetInformationHandler = HangSet;
    c.QueryInformationHandler = HangQuery;
  });
}

// Seconds of the clock since `start`.
std::vector<Clock::Time> SecondsSince(Clock::Time start, const std::vector<Clock::Time>& times) {
  std::vector<Clock::Time> out;
  for (Clock::Time t : times) out.push_back((t - start) / Clock::kSecond);
  return out;
}

NDIS_STATUS SetUlong(NDIS_HANDLE miniport, NDIS_OID oid, ULONG value) {
  ULONG read = 0;
  ULONG needed = 0;
  return SetInformation(miniport, oid, &value, sizeof value, &read, &needed);
}

TEST_F(ShutdownHandlerTest, TheHangCheckRunsAtItsPeriodWhileTheAdapterRunsInFullPower) {
  struct Case {
    const char* why;
    UINT period;
    std::vector<Clock::Time> checks;  // seconds after the initialise, in the first 9 s
    size_t afterD0;                   // in the 7 s after the return to D0 at 21 s
  };
  const Case cases[] = {
      {"NDIS's own period", 0, {2, 4, 6, 8}, 4},
      {"the miniport's period", 3, {3, 6, 9}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    HangScript script{.period = c.period};
    gHang = &script;
    LoadedDriver driver;
    CallDriverEntry(HangDriverEntry, "hang", driver);
    gMiniport = CreateMiniportInstance("hang", nullptr);
    ASSERT_NE(gMiniport, nullptr);
    Clock& clock = Clock::Get();
    // None before the initialise.
    clock.SleepFor(5 * Clock::kSecond);
    EXPECT_TRUE(script.checks.empty());
    const Clock::Time start = clock.Now();
    ASSERT_EQ(InitializeMiniport(gMiniport), NDIS_STATUS_SUCCESS);
    clock.SleepUntil(start + 9 * Clock::kSecond + Clock::kMillisecond);
    clock.WaitDispatcherIdle();
    EXPECT_EQ(SecondsSince(start, script.checks), c.checks);
    EXPECT_EQ(script.checkLevels, std::vector<KIRQL>(c.checks.size(), DISPATCH_LEVEL));

    // None in D3; they come back with D0, at the period's next turn.
    ASSERT_EQ(SetUlong(gMiniport, OID_PNP_SET_POWER, NdisDeviceStateD3), NDIS_STATUS_SUCCESS);
    const size_t beforeSleep = script.checks.size();
    clock.SleepFor(12 * Clock::kSecond);
    clock.WaitDispatcherIdle();
    EXPECT_EQ(script.checks.size(), beforeSleep);
    ASSERT_EQ(SetUlong(gMiniport, OID_PNP_SET_POWER, NdisDeviceStateD0), NDIS_STATUS_SUCCESS);
    clock.SleepFor(7 * Clock::kSecond);
    clock.WaitDispatcherIdle();
    EXPECT_EQ(script.checks.size(), beforeSleep + c.afterD0);

    // None after the halt, nor from a host that makes the calls itself.
    HaltMiniport(gMiniport);
    const size_t atHalt = script.checks.size();
    clock.SleepFor(10 * Clock::kSecond);
    clock.WaitDispatcherIdle();
    EXPECT_EQ(script.checks.size(), atHalt);
    EXPECT_TRUE(script.resets.empty());
    EXPECT_EQ(PeriodicHangCheckCounts(gMiniport).Calls, atHalt);
    DestroyMiniportInstance(gMiniport);

    gMiniport = CreateMiniportInstance("hang", nullptr);
    SetPeriodicHangCheck(gMiniport, false);
    ASSERT_EQ(InitializeMiniport(gMiniport), NDIS_STATUS_SUCCESS);
    clock.SleepFor(10 * Clock::kSecond);
    clock.WaitDispatcherIdle();
    EXPECT_EQ(script.checks.size(), atHalt);
    HaltMiniport(gMiniport);
    DestroyMiniportInstance(gMiniport);
    gMiniport = nullptr;
    UnloadAllDrivers();
  }
  gHang = nullptr;
}

TEST_F(ShutdownHandlerTest, AHangReportedIsAnsweredByTheResetAndTheBindingsAddressingAgain) {
  HangScript script{.hungOnCall = 3};
  gHang = &script;
  LoadedDriver driver;
  CallDriverEntry(HangDriverEntry, "hang", driver);
  gMiniport = CreateMiniportInstance("hang", nullptr);
  ASSERT_NE(gMiniport, nullptr);
  Clock& clock = Clock::Get();
  const Clock::Time start = clock.Now();
  ASSERT_EQ(InitializeMiniport(gMiniport), NDIS_STATUS_SUCCESS);
  // Two protocols, each with its own filter and lookahead, one with a
  // multicast address.
  BoundProtocol first;
  BoundProtocol second;
  NDIS_HANDLE a = BindProtocol(gMiniport, &first);
  NDIS_HANDLE b = BindProtocol(gMiniport, &second);
  ULONG read = 0;
  ULONG needed = 0;
  ULONG filter = NDIS_PACKET_TYPE_DIRECTED;
  ASSERT_EQ(BindingSetInformation(a, OID_GEN_CURRENT_PACKET_FILTER, &filter, 4, &read, &needed), NDIS_STATUS_SUCCESS);
  filter = NDIS_PACKET_TYPE_BROADCAST;
  ASSERT_EQ(BindingSetInformation(b, OID_GEN_CURRENT_PACKET_FILTER, &filter, 4, &read, &needed), NDIS_STATUS_SUCCESS);
  UCHAR group[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
  ASSERT_EQ(BindingSetInformation(b, OID_802_3_MULTICAST_LIST, group, 6, &read, &needed), NDIS_STATUS_SUCCESS);
  ULONG lookahead = 128;
  ASSERT_EQ(BindingSetInformation(a, OID_GEN_CURRENT_LOOKAHEAD, &lookahead, 4, &read, &needed), NDIS_STATUS_SUCCESS);
  script.sets.clear();

  clock.SleepUntil(start + 7 * Clock::kSecond);
  clock.WaitDispatcherIdle();
  EXPECT_EQ(SecondsSince(start, script.checks), (std::vector<Clock::Time>{2, 4, 6}));
  EXPECT_EQ(SecondsSince(start, script.resets), std::vector<Clock::Time>{6});
  // The addressing again: both filters together, the one list, the largest
  // lookahead.
  const std::vector<std::pair<NDIS_OID, ULONG>> again = {
      {OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_DIRECTED | NDIS_PACKET_TYPE_BROADCAST},
      {OID_802_3_MULTICAST_LIST, 0x005E0001u},
      {OID_GEN_CURRENT_LOOKAHEAD, 128},
  };
  EXPECT_EQ(script.sets, again);
  // The checks go on after the reset.
  clock.SleepFor(2 * Clock::kSecond);
  clock.WaitDispatcherIdle();
  EXPECT_EQ(script.checks.size(), 4u);
  const PeriodicHangChecks counts = PeriodicHangCheckCounts(gMiniport);
  EXPECT_EQ(counts.Calls, 4u);
  EXPECT_EQ(counts.Resets, 1u);
  UnbindProtocol(a);
  UnbindProtocol(b);
  HaltMiniport(gMiniport);
  gHang = nullptr;
}

}  // namespace
}  // namespace kernel::testing
