// The driver's receive path per frame: a card brought up by the initialise
// handler, associated to an access point, and the ring walk of the
// receive DPC over data frames of 1,500 bytes of payload (FromDS, LLC/SNAP)
// as the chip leaves them in the ring: descriptor copy, refill, filters,
// duplicate cache, dispatch, conversion to 802.3, signal statistics and the
// indication to a protocol that returns every packet at once. The chip's
// part (writing each frame into its buffer and its descriptor) runs inside
// the timing: stopping the timer around it would cost more than the
// driver's own work, so the figure holds a little more than the driver.
// Reported after the runs: the CPU time per frame as a share of the
// frame's air time at 54 Mb/s.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bench/air_share_reporter.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/rx/rx_pipeline.h"
#include "driver/miniport/tests/started_card.h"
#include "machine/card/adapter_card.h"
#include "machine/air/medium/phy_timing.h"
#include "machine/eeprom/default_image.h"
#include "machine/system/machine_description.h"
#include "machine/bus/pci_bus.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/system/configuration.h"
#include "platform/kernel/execution/execution.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/win32/registry/registry.h"

namespace {

constexpr UCHAR kBssid[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};
constexpr UCHAR kSource[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x42};
constexpr size_t kPayload = 1500;
constexpr size_t kMpdu = 24 + 8 + kPayload;

class CountingProtocol : public kernel::BoundProtocol {
 public:
  bool Receive(PNDIS_PACKET) override {
    ++packets;
    return false;
  }
  uint64_t packets = 0;
};

struct Card : miniport_testing::StartedCard {
  Card() : StartedCard("receive benchmark") {
    kernel::BindProtocol(miniport, &protocol);
    NdisAcquireSpinLock(&adapter->AdapterLock);
    NdisMoveMemory(adapter->CurrentBssid, kBssid, 6);
    adapter->LinkUp = 1;
    adapter->NoNetwork = 0;
    adapter->MacStarted = 1;
    adapter->MediaStatus = NDIS_STATUS_MEDIA_CONNECT;
    MpSetPeerState(adapter, kBssid, 2);
    NdisReleaseSpinLock(&adapter->AdapterLock);
  }

  // The Rfd whose buffer the descriptor points at: the Rfds of the ring
  // by buffer address, learnt again when the ring holds one not seen yet.
  Rfd* RfdAt(ULONG physical) {
    auto found = rfds.find(physical);
    if (found != rfds.end()) return found->second;
    for (PLIST_ENTRY e = adapter->RfdRingList.Head.Flink; e != &adapter->RfdRingList.Head; e = e->Flink) {
      Rfd* r = MpRfdOfLink(e);
      rfds[r->BufferPhysical.u.LowPart] = r;
    }
    found = rfds.find(physical);
    return found == rfds.end() ? nullptr : found->second;
  }
  std::unordered_map<ULONG, Rfd*> rfds;

  // As the chip does: the next `count` descriptors it owns get a frame
  // each (its own sequence number, so none is a duplicate), length with
  // the FCS, both segment bits, a signal word, OWN cleared.
  unsigned Fill(unsigned count) {
    unsigned filled = 0;
    NdisAcquireSpinLock(&adapter->AdapterLock);
    for (; filled < count; ++filled) {
      RxDescriptor* d = &adapter->RxRingStart[chipIndex];
      if ((d->Status & kRxStatusOwn) == 0) break;
      Rfd* target = RfdAt(d->BufferAddress);
      if (target == nullptr) Fail("a chip-owned descriptor without an Rfd");
      UCHAR* f = static_cast<UCHAR*>(target->BufferVirtual);
      std::memcpy(f, frame.data(), frame.size());
      f[22] = static_cast<UCHAR>(sequence << 4);
      f[23] = static_cast<UCHAR>(sequence >> 4);
      sequence = (sequence + 1) & 0xFFF;
      const bool endOfRing = (d->Status & kRxStatusEndOfRing) != 0;
      d->Signal = 0x70007F10;  // OFDM 54 Mb/s, a good level
      d->BufferAddress = ~d->BufferAddress;
      d->Status = static_cast<ULONG>(frame.size() + 4) | kRxStatusFirstSegment | kRxStatusLastSegment |
                  (1u << kRxStatusAddressMatchShift) | (endOfRing ? kRxStatusEndOfRing : 0);
      chipIndex = endOfRing ? 0 : chipIndex + 1;
    }
    NdisReleaseSpinLock(&adapter->AdapterLock);
    return filled;
  }

  CountingProtocol protocol;
  ULONG chipIndex = 0;
  unsigned sequence = 0;
  std::vector<UCHAR> frame;
};

std::vector<UCHAR> DataFrame(const UCHAR* station) {
  std::vector<UCHAR> f = {0x08, 0x02, 0x00, 0x00};
  f.insert(f.end(), station, station + 6);
  f.insert(f.end(), kBssid, kBssid + 6);
  f.insert(f.end(), kSource, kSource + 6);
  f.push_back(0);
  f.push_back(0);
  const UCHAR snap[] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00};
  f.insert(f.end(), snap, snap + sizeof snap);
  for (size_t i = 0; i < kPayload; ++i) f.push_back(static_cast<UCHAR>(i * 31));
  return f;
}

void BM_ReceiveFrame1500(benchmark::State& state) {
  static Card* card = new Card;  // one card for the run
  card->frame = DataFrame(card->adapter->CurrentAddress);
  const unsigned batch = static_cast<unsigned>(state.range(0));
  const uint64_t before = card->protocol.packets;
  uint64_t frames = 0;
  for (auto _ : state) {
    const unsigned n = card->Fill(batch);
    {
      kernel::IrqlScope dispatch(DISPATCH_LEVEL);
      NdisAcquireSpinLock(&card->adapter->AdapterLock);
      MpProcessReceiveRing(card->adapter);
      NdisReleaseSpinLock(&card->adapter->AdapterLock);
    }
    frames += n;
  }
  if (card->protocol.packets - before != frames) state.SkipWithError("a frame was not indicated");
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.SetBytesProcessed(static_cast<int64_t>(frames * kPayload));
  state.counters["frames_per_walk"] = batch;
  state.counters["air_us_54M"] =
      static_cast<double>(*machine::air::PpduDurationUs(kMpdu + 4, 108, false, 2437));
}
BENCHMARK(BM_ReceiveFrame1500)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::AirShareReporter reporter("frames_per_walk");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
