// The host's shutdown call: it reaches the registered shutdown handler with
// its context, else the characteristics slot with the adapter's context, at
// device level, and only between a successful initialise and the halt. A
// registration the halt leaves behind is reported and forgotten.
#include <vector>

#include "platform/kernel/execution.h"
#include "platform/kernel/kernel_host.h"
#include "platform/kernel/miniport_host.h"
#include "platform/kernel/ndis.h"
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

}  // namespace
}  // namespace kernel::testing
