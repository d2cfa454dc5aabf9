// Interrupt lines: a miniport's ISR on a line shared with another device,
// the DPC and EnableInterrupt after it, a level line held asserted,
// conflicts, deregistration while a DPC is queued, synchronisation with
// the ISR.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/clock/clock.h"
#include "platform/kernel/execution/execution.h"
#include "platform/kernel/hardware/interrupt_host.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/ndis/ndis_interrupt.h"
#include "platform/kernel/tests/checked_environment.h"
#include "platform/kernel/tests/test_miniport_registration.h"

namespace {

using kernel::Clock;

constexpr UINT kLevel = 11;

// A device that only drives its line.
class LineDevice final : public kernel::PciFunction {
 public:
  uint32_t ReadConfig(uint32_t, void*, uint32_t) override { return 0; }
  uint32_t WriteConfig(uint32_t, const void*, uint32_t) override { return 0; }
  uint32_t ReadPort(uint32_t, unsigned) override { return 0; }
  void WritePort(uint32_t, uint32_t, unsigned) override {}
  uint32_t ReadMemory(uint32_t, unsigned) override { return 0; }
  void WriteMemory(uint32_t, uint32_t, unsigned) override {}
  kernel::PciResources Resources() const override { return {.InterruptLevel = kLevel}; }
  // Replays the remembered state, so a line raised before the device was attached still reaches
  // the new InterruptLine. A null line only ends the forwarding; asserted_ is kept.
  void Attach(kernel::PhysicalMemory*, kernel::InterruptLine* line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    line_ = line;
    if (line_ != nullptr) line_->Set(asserted_);
  }
  // Called from the tests and from within TestIsr. mutex_ is held across Set and is not recursive,
  // so Set must not run the ISR on the calling thread: the ISR's own Assert would lock the mutex a
  // second time.
  void Assert(bool asserted) {
    std::lock_guard<std::mutex> lock(mutex_);
    asserted_ = asserted;
    if (line_ != nullptr) line_->Set(asserted);
  }

 private:
  std::mutex mutex_;
  kernel::InterruptLine* line_ = nullptr;
  bool asserted_ = false;
};

// What the test miniport's handlers saw.
struct Log {
  // Guards events only. device, claim and queueDpc are plain fields, which works because the tests
  // change them only while no ISR is due; the atomics below need no such care.
  std::mutex mutex;
  std::vector<std::string> events;
  LineDevice* device = nullptr;
  bool claim = true;
  bool queueDpc = true;
  std::atomic<bool> keepAsserted{false};
  std::atomic<bool> letGo{false};
  std::atomic<int> isrCalls{0};
  void Add(const std::string& event, KIRQL level) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event + "@" + std::to_string(level));
  }
  // Moving the vector out leaves events empty, so a call returns what was logged since the
  // previous one. Some tests call it just to discard.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(events);
  }
};
Log gLog;

// Logs before it counts: a test that waits for isrCalls to reach 1 can rely on "isr@12" already
// being in the log.
void TestIsr(PBOOLEAN recognised, PBOOLEAN queue, NDIS_HANDLE context) {
  gLog.Add("isr", kernel::CurrentIrql());
  ++gLog.isrCalls;
  *recognised = gLog.claim ? TRUE : FALSE;
  *queue = gLog.queueDpc ? TRUE : FALSE;
  // A claimed interrupt is masked at the device until the DPC is done; a
  // device told to keep its line lets go of it only when asked.
  if (gLog.claim && !gLog.keepAsserted) gLog.device->Assert(false);
  // Does not depend on claim, so the storm test can also quieten the line in the case where the
  // ISR declines the interrupt.
  if (gLog.letGo) gLog.device->Assert(false);
}
void TestHandleInterrupt(NDIS_HANDLE context) { gLog.Add("dpc", kernel::CurrentIrql()); }
void TestEnableInterrupt(NDIS_HANDLE context) { gLog.Add("enable", kernel::CurrentIrql()); }

uint32_t TestDriverEntry(DRIVER_OBJECT* driverObject, NDIS_STRING* registryPath) {
  using kernel::testing::RegisterTestMiniport;
  // Only the three interrupt handlers are replaced; the rest of the record stays as
  // RegisterTestMiniport hands it over.
  return RegisterTestMiniport(driverObject, registryPath, [](NDIS_MINIPORT_CHARACTERISTICS& c) {
    c.ISRHandler = TestIsr;
    c.HandleInterruptHandler = TestHandleInterrupt;
    c.EnableInterruptHandler = TestEnableInterrupt;
  });
}

class InterruptLineTest : public kernel::testing::CheckedEnvironment {
 protected:
  // gLog is global and outlives a test, so it is put back to its defaults before the instance
  // exists. No interrupt is registered here: each test calls Register itself, after setting up
  // whatever must be on the line first.
  void SetUp() override {
    CheckedEnvironment::SetUp();
    gLog.Take();
    gLog.device = &device_;
    gLog.claim = true;
    gLog.queueDpc = true;
    gLog.keepAsserted = false;
    gLog.letGo = false;
    gLog.isrCalls = 0;
    kernel::LoadedDriver driver;
    kernel::CallDriverEntry(TestDriverEntry, "linetest", driver);
    miniport_ = kernel::CreateMiniportInstance("linetest", &device_);
    ASSERT_NE(miniport_, nullptr);
    NdisMSetAttributesEx(miniport_, &gLog, 0, NDIS_ATTRIBUTE_DESERIALIZE, NdisInterfacePci);
  }
  // Interrupts are reset first, while device_ and interrupt_ still exist; both are members and go
  // only with the fixture object, after TearDown.
  void TearDown() override {
    kernel::ResetInterrupts();
    CheckedEnvironment::TearDown();
  }
  // The TRUE ahead of `shared` asks NDIS to call the miniport's ISR for its interrupts, which a
  // shared line needs so that the miniport can say whether the interrupt is its own.
  NDIS_STATUS Register(BOOLEAN shared = TRUE) {
    return NdisMRegisterInterrupt(&interrupt_, miniport_, kLevel, kLevel, TRUE, shared,
                                  NdisInterruptLevelSensitive);
  }

  LineDevice device_;
  NDIS_HANDLE miniport_ = nullptr;
  // Lives in the fixture because the record has to stay in place from registration until
  // deregistration.
  NDIS_MINIPORT_INTERRUPT interrupt_{};
};

TEST_F(InterruptLineTest, SharedLineOffersTheInterruptInOrderAndRunsTheDpcThenEnable) {
  int foreignCalls = 0;
  bool foreignAsserting = false;
  // The handler needs the line of the object it is being passed to, which does not exist yet. self
  // is filled in just after construction, and the handler returns before using it as long as
  // foreignAsserting is false.
  kernel::ForeignInterrupt* self = nullptr;
  kernel::ForeignInterrupt foreign(kLevel, [&] {
    ++foreignCalls;
    if (!foreignAsserting) return false;
    foreignAsserting = false;
    self->Line().Set(false);
    return true;
  });
  self = &foreign;
  // Registered after the foreign handler on purpose: the order of registration is the order in
  // which the ISRs are asked.
  ASSERT_EQ(Register(), NDIS_STATUS_SUCCESS);

  // Our device: the other device's ISR is asked first and declines.
  device_.Assert(true);
  kernel::WaitForInterruptsIdle();
  // One call shows that the line was offered once: TestIsr lowered it in the first pass, so no
  // second pass followed.
  EXPECT_EQ(foreignCalls, 1);
  EXPECT_EQ(gLog.Take(), (std::vector<std::string>{"isr@12", "dpc@2", "enable@2"}));

  // The other device: it claims, our ISR is not called.
  foreignAsserting = true;
  foreign.Line().Set(true);
  kernel::WaitForInterruptsIdle();
  EXPECT_EQ(foreign.Recognised(), 1u);
  EXPECT_TRUE(gLog.Take().empty());

  kernel::InterruptCounts counts = kernel::InterruptActivity();
  // Still 1 after two interrupts, since the one claimed by the other device never reached the
  // miniport's ISR or its DPC.
  EXPECT_EQ(counts.IsrCalls, 1u);
  EXPECT_EQ(counts.DpcRuns, 1u);
  NdisMDeregisterInterrupt(&interrupt_);
}

// A level line stays asserted until the device lets go of it: offered
// again after every pass, whether no ISR claims it or one claims it without
// quietening the device, until it is reported as a storm; then it is left
// alone until it changes, and offered again after that.
TEST_F(InterruptLineTest, AnAssertedLineIsOfferedAgainUntilReportedAsAStorm) {
  struct Case {
    bool claim;
    const char* reported;
  };
  const Case cases[] = {{false, "claimed by no ISR"}, {true, "claimed without being quietened"}};
  ASSERT_EQ(Register(), NDIS_STATUS_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reported);
    gLog.claim = c.claim;
    // With no DPC queued, the only thing that could end the storm is the device, and keepAsserted
    // stops TestIsr from lowering it.
    gLog.queueDpc = false;
    gLog.keepAsserted = true;
    gLog.isrCalls = 0;
    device_.Assert(true);
    kernel::WaitForInterruptsIdle();
    // The number of passes before the report is not fixed here, only that there was more than one;
    // later checks compare against this value.
    const int calls = gLog.isrCalls;
    EXPECT_GT(calls, 1);
    std::vector<kernel::Violation> seen = kernel::Violations();
    // Cleared before the size check, so the emptiness check further down sees only what the second
    // half of the case reports.
    kernel::ClearViolations();
    ASSERT_EQ(seen.size(), 1u) << kernel::DescribeViolations();
    EXPECT_EQ(seen[0].Kind, kernel::ViolationKind::InterruptStorm);
    EXPECT_NE(seen[0].What.find("line 11"), std::string::npos) << seen[0].What;
    EXPECT_NE(seen[0].What.find(c.reported), std::string::npos) << seen[0].What;

    Clock::Get().SleepFor(10 * Clock::kMillisecond);
    EXPECT_EQ(gLog.isrCalls, calls) << "a reported storm is left alone until the line changes";
    gLog.letGo = true;  // the next ISR call lets go of the line
    // Raising a line that is already up would be no change. Going down and up again ends the quiet
    // period; the one ISR call that follows lowers the line through letGo, hence calls + 1.
    device_.Assert(false);
    device_.Assert(true);
    kernel::WaitForInterruptsIdle();
    EXPECT_EQ(gLog.isrCalls, calls + 1);
    EXPECT_TRUE(kernel::Violations().empty()) << kernel::DescribeViolations();
    // Left set, it would make the first ISR call of the next case lower the line, and no storm
    // would build up.
    gLog.letGo = false;
    gLog.Take();
  }
  NdisMDeregisterInterrupt(&interrupt_);
}

TEST_F(InterruptLineTest, RegistrationConflictsAndRefusals) {
  struct Case {
    const char* Why;
    bool ForeignFirst;
    BOOLEAN Shared;
    bool Inject;
    NDIS_STATUS Expected;
  };
  const Case cases[] = {
      {"alone on the line, unshared", false, FALSE, false, NDIS_STATUS_SUCCESS},
      {"shared with another device", true, TRUE, false, NDIS_STATUS_SUCCESS},
      {"unshared where another device is", true, FALSE, false, NDIS_STATUS_RESOURCE_CONFLICT},
      {"injected failure", false, TRUE, true, NDIS_STATUS_RESOURCE_CONFLICT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    std::unique_ptr<kernel::ForeignInterrupt> foreign;
    // Created before Register so that the miniport meets an occupied line. It belongs to the loop
    // body, so the next case starts without it.
    if (c.ForeignFirst) foreign = std::make_unique<kernel::ForeignInterrupt>(kLevel, [] { return false; });
    if (c.Inject) kernel::FailNextInterruptRegistration();
    EXPECT_EQ(Register(c.Shared), c.Expected);
    EXPECT_EQ(interrupt_.Connection != nullptr, c.Expected == NDIS_STATUS_SUCCESS);
    // Runs after refused registrations too, so the call has to cope with a record whose Connection
    // is null. After a success it frees the line for the next case.
    NdisMDeregisterInterrupt(&interrupt_);
  }
}

TEST_F(InterruptLineTest, DeregistrationWaitsForTheQueuedDpcAndCutsTheLine) {
  ASSERT_EQ(Register(), NDIS_STATUS_SUCCESS);
  device_.Assert(true);
  // Wait until the ISR ran; the DPC may still be queued.
  Clock::Get().WaitUntil(Clock::kForever, [] { return gLog.isrCalls == 1; });
  // Must not return until the DPC and EnableInterrupt have run. The log is checked right after it
  // with no wait for idle, so an early return would show up as missing events.
  NdisMDeregisterInterrupt(&interrupt_);
  EXPECT_EQ(gLog.Take(), (std::vector<std::string>{"isr@12", "dpc@2", "enable@2"}));

  device_.Assert(true);
  kernel::WaitForInterruptsIdle();
  EXPECT_TRUE(gLog.Take().empty());
  device_.Assert(false);
}

// Raises the line while it holds off the ISR, then stalls for 5000 microseconds. An ISR that could
// break in would log between the two sync events.
BOOLEAN SlowSynchronised(PVOID context) {
  gLog.Add("sync-start", kernel::CurrentIrql());
  static_cast<LineDevice*>(context)->Assert(true);
  NdisStallExecution(5000);
  gLog.Add("sync-end", kernel::CurrentIrql());
  return TRUE;
}

TEST_F(InterruptLineTest, SynchronisedRoutineExcludesTheIsr) {
  ASSERT_EQ(Register(), NDIS_STATUS_SUCCESS);
  // Keeps "dpc@2" and "enable@2" out of the expected list, which is about the order of the routine
  // and the ISR alone.
  gLog.queueDpc = false;
  EXPECT_TRUE(NdisMSynchronizeWithInterrupt(&interrupt_, reinterpret_cast<PVOID>(&SlowSynchronised),
                                            &device_));
  kernel::WaitForInterruptsIdle();
  // The routine runs at the ISR's own level, 12, and the interrupt raised inside it is delivered
  // only after it returns.
  EXPECT_EQ(gLog.Take(), (std::vector<std::string>{"sync-start@12", "sync-end@12", "isr@12"}));
  NdisMDeregisterInterrupt(&interrupt_);
}

}  // namespace
