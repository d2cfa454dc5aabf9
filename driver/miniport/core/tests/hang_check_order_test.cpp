// The hang check's periodic steps in their fixed order, built from its own
// source with recording stand-ins for every step it drives: the radio
// switch poll first, then the radio layer's steps, the BSS ageing and the
// high-power restore, the card-gone test on the interrupt status, the link
// supervision, the radar check, the transmit hang test and last the
// reconnect after a lost link. The radio switched off, a card that reads
// all ones and a hang each cut the order short where they are met.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "driver/hal/signal/gain_control.h"
#include "driver/hal/tx/tx_hang.h"
#include "driver/hal/tx/tx_power_tracking.h"
#include "driver/mac/node/connection_seams.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/core/hang_check_seams.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/init/initialize_seams.h"
#include "driver/miniport/interrupts/interrupt_seams.h"
#include "driver/miniport/tests/deferred_work_fakes.h"
#include "platform/kernel/execution/execution.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/tests/checked_environment.h"
#include "platform/kernel/tests/test_miniport_registration.h"

TAMSO_DEFINE_DEFERRED_WORK_FAKES()

namespace {

constexpr ULONG kIoBase = 0x1000;
constexpr UINT kLevel = 10;
// The interrupt status register and the two RF front-end pin registers
// the high-power restore writes.
constexpr uint32_t kRegInterruptStatus = 0x3E;
constexpr uint32_t kRegRfPinsOutput = 0x80;
constexpr uint32_t kRegRfPinsSelect = 0x84;

struct Steps {
  std::mutex mutex;
  std::vector<std::string> names;
  BOOLEAN hang = FALSE;
  void Add(std::string name) {
    std::lock_guard lock(mutex);
    names.push_back(std::move(name));
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex);
    return std::exchange(names, {});
  }
};
Steps gSteps;

// The card as the hang check reaches it: the interrupt status it reads
// (all ones once the card is gone) and the RF pin writes, recorded.
class CardStandIn final : public kernel::PciFunction {
 public:
  uint32_t ReadConfig(uint32_t, void*, uint32_t) override { return 0; }
  uint32_t WriteConfig(uint32_t, const void*, uint32_t) override { return 0; }
  uint32_t ReadPort(uint32_t port, unsigned width) override {
    if (port - kIoBase == kRegInterruptStatus) {
      gSteps.Add("read interrupt status");
      if (!gone) return 0;
      return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    }
    return 0;
  }
  void WritePort(uint32_t port, uint32_t value, unsigned) override {
    char text[32];
    std::snprintf(text, sizeof text, "write %02X = %02X", port - kIoBase, value);
    gSteps.Add(text);
  }
  uint32_t ReadMemory(uint32_t, unsigned) override { return 0; }
  void WriteMemory(uint32_t, uint32_t, unsigned) override {}
  kernel::PciResources Resources() const override {
    return {.IoBase = kIoBase, .IoLength = 0x100, .InterruptLevel = kLevel};
  }
  void Attach(kernel::PhysicalMemory*, kernel::InterruptLine*) override {}

  bool gone = false;
};

}  // namespace

// The steps the hang check drives.
void MpPollRadioSwitch(AdapterContext*, BOOLEAN) { gSteps.Add("MpPollRadioSwitch"); }
void HalDynamicCsThreshold(AdapterContext*) { gSteps.Add("HalDynamicCsThreshold"); }
void MacHalveBssAges(AdapterContext*) { gSteps.Add("MacHalveBssAges"); }
void HalDynamicInitialGain(AdapterContext*) { gSteps.Add("HalDynamicInitialGain"); }
void HalTxPowerTrackingOnRateChange(AdapterContext*) { gSteps.Add("HalTxPowerTrackingOnRateChange"); }
void MacRequestSurveyStop(AdapterContext*) { gSteps.Add("MacRequestSurveyStop"); }
void MpFlushWaitingSends(AdapterContext*) { gSteps.Add("MpFlushWaitingSends"); }
void MpFlushTxRings(AdapterContext*) { gSteps.Add("MpFlushTxRings"); }
void MpLinkSupervision(AdapterContext*) { gSteps.Add("MpLinkSupervision"); }
void HalRadarDetectCheck(AdapterContext*) { gSteps.Add("HalRadarDetectCheck"); }
BOOLEAN HalDetectHang(AdapterContext*) {
  gSteps.Add("HalDetectHang");
  return gSteps.hang;
}
void MacReconnectAfterLinkLoss(AdapterContext*) { gSteps.Add("MacReconnectAfterLinkLoss"); }
ULONG MpLogEvent(AdapterContext*, ULONG Category, ULONG ReasonId, ULONG OldValue, ULONG NewValue) {
  gSteps.Add("MpLogEvent " + std::to_string(Category) + " " + std::to_string(ReasonId) + " " +
             std::to_string(OldValue) + " " + std::to_string(NewValue));
  return 0;
}

namespace {

// A miniport without handlers: the hang check is called by the test.
uint32_t HangCheckTestDriverEntry(DRIVER_OBJECT* driverObject, NDIS_STRING* registryPath) {
  return kernel::testing::RegisterTestMiniport(driverObject, registryPath, [](NDIS_MINIPORT_CHARACTERISTICS&) {});
}

class HangCheckOrderTest : public kernel::testing::CheckedEnvironment {
 protected:
  void SetUp() override {
    CheckedEnvironment::SetUp();
    gSteps.Take();
    gSteps.hang = FALSE;
    kernel::LoadedDriver driver;
    kernel::CallDriverEntry(HangCheckTestDriverEntry, "hangtest", driver);
    miniport_ = kernel::CreateMiniportInstance("hangtest", &card_);
    ASSERT_NE(miniport_, nullptr);
    ASSERT_EQ(MpAllocateAdapter(&adapter_), NDIS_STATUS_SUCCESS);
    adapter_->MiniportHandle = miniport_;
    adapter_->IoBase = kIoBase;
    NdisMSetAttributesEx(miniport_, adapter_, 0, NDIS_ATTRIBUTE_DESERIALIZE, NdisInterfacePci);
  }
  void TearDown() override {
    NdisFreeSpinLock(&adapter_->AdapterLock);
    NdisFreeSpinLock(&adapter_->TxLock);
    NdisFreeSpinLock(&adapter_->BandSwitchLock);
    NdisFreeSpinLock(&adapter_->JoinWorkLock);
    NdisFreeMemory(adapter_, sizeof(AdapterContext), 0);
    CheckedEnvironment::TearDown();
  }

  CardStandIn card_;
  NDIS_HANDLE miniport_ = nullptr;
  AdapterContext* adapter_ = nullptr;
};

TEST_F(HangCheckOrderTest, EachCallRunsItsStepsInTheFixedOrderAndStopsWhereACaseEndsIt) {
  struct Case {
    const char* name;
    std::function<void(AdapterContext*, CardStandIn&)> arrange;
    BOOLEAN hang;
    std::vector<std::string> steps;
    BOOLEAN result;
  };
  // The high-power state on and no frame received since the last call:
  // its restore writes the RF pins back.
  const auto highPower = [](AdapterContext* a) {
    a->HighPowerMachenism = 1;
    a->HighPowerOn = 1;
    a->HighPowerRxFrames = a->RxStats.Frames;
  };
  const std::vector<std::string> radioSteps = {"HalDynamicInitialGain", "HalTxPowerTrackingOnRateChange"};
  const auto join = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const Case cases[] = {
      {"a station with every step on, on the 12th call",
       [&](AdapterContext* a, CardStandIn&) {
         a->bDCST = 1;
         a->DFSEnable = 1;
         highPower(a);
         a->BssAgeCalls = 11;
         a->ReconnectPending = 1;
       },
       FALSE,
       join({{"MpPollRadioSwitch", "HalDynamicCsThreshold", "MacHalveBssAges"},
             radioSteps,
             {"write 80 = 84", "write 84 = 88", "read interrupt status", "MpLinkSupervision",
              "HalRadarDetectCheck", "HalDetectHang", "MacReconnectAfterLinkLoss", "MpLogEvent 3 23 0 0"}}),
       FALSE},
      {"the plain steps only",
       [](AdapterContext*, CardStandIn&) {},
       FALSE,
       join({{"MpPollRadioSwitch"}, radioSteps, {"read interrupt status", "MpLinkSupervision", "HalDetectHang"}}),
       FALSE},
      {"the radio switched off",
       [&](AdapterContext* a, CardStandIn&) {
         a->RadioOff = 1;
         a->bDCST = 1;
         a->ReconnectPending = 1;
       },
       FALSE,
       {"MpPollRadioSwitch"},
       FALSE},
      {"the card gone while a survey runs",
       [&](AdapterContext* a, CardStandIn& card) {
         card.gone = true;
         a->SurveyRunning = 1;
         highPower(a);
         a->BssAgeCalls = 11;
         a->ReconnectPending = 1;
       },
       FALSE,
       join({{"MpPollRadioSwitch"},
             radioSteps,
             {"read interrupt status", "MacRequestSurveyStop", "MpFlushWaitingSends", "MpFlushTxRings"}}),
       FALSE},
      {"a hang with a reconnect pending",
       [](AdapterContext* a, CardStandIn&) { a->ReconnectPending = 1; },
       TRUE,
       join({{"MpPollRadioSwitch"}, radioSteps, {"read interrupt status", "MpLinkSupervision", "HalDetectHang"}}),
       TRUE},
      {"an access point has no link supervision",
       [](AdapterContext* a, CardStandIn&) { a->ActingAsAp = 1; },
       FALSE,
       join({{"MpPollRadioSwitch"}, radioSteps, {"read interrupt status", "HalDetectHang"}}),
       FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdapterContext* a = adapter_;
    a->bDCST = a->DFSEnable = a->HighPowerMachenism = a->HighPowerOn = 0;
    a->RadioOff = a->SurveyRunning = a->ActingAsAp = 0;
    a->BssAgeCalls = 0;
    a->ReconnectPending = 0;
    card_.gone = false;
    c.arrange(a, card_);
    gSteps.hang = c.hang;
    gSteps.Take();
    BOOLEAN result;
    {
      kernel::IrqlScope level(DISPATCH_LEVEL);  // as NDIS calls it
      result = MpCheckForHang(a);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(gSteps.Take(), c.steps);
    EXPECT_EQ(a->ReconnectPending, 0) << "every way out clears the pending reconnect";
  }
}

}  // namespace
