// Fuzz target of the spectrum-management receivers on a card brought up
// once by the initialise handler, with SpectrumManagement on and a link to
// a BSS. Each input's first byte picks the way in (the action dispatch,
// the beacon parser of the current BSS, or both receivers of beacon
// elements); the rest is the frame, address 2 and 3 made the BSSID when
// the frame is long enough to hold them, so the bodies are what varies.
// No byte outside the frame may be read (the address sanitizer), a switch
// made pending names a channel of the scan list, the kernel's checking
// mode records nothing.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/mac/mgmt/bss_descriptor.h"
#include "driver/mac/mgmt/mgmt_dispatch.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/dot11h/dot11h.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/tests/started_card.h"
#include "platform/kernel/execution/checking.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/execution/execution.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "spectrum fuzz: %s\n", what);
  std::abort();
}

constexpr UCHAR kBssid[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};

// The adapter's state every input starts from.
void Reset(AdapterContext* a) {
  NdisAcquireSpinLock(&a->AdapterLock);
  a->SpectrumManagement = 1;
  a->LinkUp = 1;
  a->ActingAsAp = 0;
  a->JoinBeaconInterval = 100;
  NdisMoveMemory(a->CurrentBssid, kBssid, 6);
  a->CurrentBssidLength = 6;
  a->ChannelSwitchPending = 0;
  a->MeasurementStored = 0;
  a->MeasurementRunning = 0;
  for (BlockedChannelEntry& e : a->BlockedChannelList) e = {};
  a->AnyChannelBlocked = 0;
  NdisReleaseSpinLock(&a->AdapterLock);
  BOOLEAN cancelled = FALSE;
  NdisMCancelTimer(MpTimer(a, TimerId::ChannelSwitchApply), &cancelled);
  NdisMCancelTimer(MpTimer(a, TimerId::MeasurementReport), &cancelled);
}

struct Card : miniport_testing::StartedCard {
  Card() : StartedCard("spectrum fuzz") {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Card* card = miniport_testing::CardOfTheRun<Card>();
  if (size == 0 || size > 2400) return 0;
  AdapterContext* a = card->adapter;
  Reset(a);
  const uint8_t way = data[0] % 3;
  // An exact-size copy, so that any read past the frame is caught.
  std::vector<UCHAR> frame(data + 1, data + size);
  if (frame.size() >= kMgmtHeaderLength) {
    std::memcpy(frame.data() + kMgmtAddress2, kBssid, 6);
    std::memcpy(frame.data() + kMgmtAddress3, kBssid, 6);
  }
  const ULONG length = static_cast<ULONG>(frame.size());
  Rfd record{};
  record.Data = frame.data();
  record.FrameLength = length;
  record.Completed.Signal = length > 1 ? static_cast<ULONG>(frame[1]) * 0x01010101u : 0;
  {
    kernel::IrqlScope dispatch(DISPATCH_LEVEL);
    NdisAcquireSpinLock(&a->AdapterLock);
    if (way == 0) {
      if (length >= kMgmtHeaderLength) MacReceiveActionFrame(a, frame.data(), length, &record);
    } else if (way == 1) {
      if (length >= kBeaconElements) {
        auto d = std::make_unique<BssDescriptor>();
        MacRebaseBssHolders(d.get());
        MacParseBeacon(a, frame.data(), length, d.get(), &record);
      }
    } else {
      MacReceiveChannelSwitch(a, frame.data(), length);
      MacRecordQuietElement(a, frame.data(), length);
    }
    const bool badTarget = a->ChannelSwitchPending && MacFindScanChannel(a, a->ChannelSwitchTarget) < 0;
    NdisReleaseSpinLock(&a->AdapterLock);
    if (badTarget) Fail("a switch pending to a channel outside the scan list");
  }
  Reset(a);
  // The reports sent leave the ring.
  kernel::Clock::Get().SleepFor(5 * kernel::Clock::kMillisecond);
  kernel::Clock::Get().WaitDispatcherIdle();
  if (!kernel::Violations().empty()) Fail(kernel::DescribeViolations().c_str());
  return 0;
}
