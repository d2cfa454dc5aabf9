// The driver's transmit path per packet: a card brought up by the
// initialise handler, associated to an access point, and 1,500-byte
// packets (1,514 bytes with the Ethernet header, in two buffers) through
// the send handler: classification, the 802.11 and LLC/SNAP headers, the
// gather or the copy, the descriptors handed over and the kick; then the
// completion's walk of the ring in the interrupt DPC, with the statistics
// and the completion to the protocol. The chip's part (finishing each
// frame's descriptors) runs outside the timing. Reported beside it: the
// frame's air time at 54 Mb/s. Packets the security layer would encrypt
// in software are not sent by this path yet, so only the clear path is
// measured.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/air_share_reporter.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/interrupts/interrupt_seams.h"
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
constexpr UCHAR kDestination[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x42};
constexpr size_t kPayload = 1500;
constexpr size_t kMpdu = 24 + 8 + kPayload;
constexpr unsigned kPackets = 8;

class CompletionCounter : public kernel::BoundProtocol {
 public:
  void SendComplete(PNDIS_PACKET, NDIS_STATUS status) override {
    ++completed;
    if (status != NDIS_STATUS_SUCCESS) ++failed;
  }
  uint64_t completed = 0;
  uint64_t failed = 0;
};

struct Card : miniport_testing::StartedCard {
  Card() : StartedCard("transmit benchmark") {
    kernel::BindProtocol(miniport, &protocol);
    NdisAcquireSpinLock(&adapter->AdapterLock);
    NdisMoveMemory(adapter->CurrentBssid, kBssid, 6);
    adapter->LinkUp = 1;
    adapter->NoNetwork = 0;
    adapter->MacStarted = 1;
    adapter->MediaStatus = NDIS_STATUS_MEDIA_CONNECT;
    NdisReleaseSpinLock(&adapter->AdapterLock);

    NDIS_STATUS status;
    NdisAllocatePacketPool(&status, &packetPool, kPackets, 0);
    NdisAllocateBufferPool(&status, &bufferPool, 2 * kPackets);
    std::vector<UCHAR> bytes(kDestination, kDestination + 6);
    bytes.insert(bytes.end(), adapter->CurrentAddress, adapter->CurrentAddress + 6);
    bytes.push_back(0x08);
    bytes.push_back(0x00);
    for (size_t i = 0; i < kPayload; ++i) bytes.push_back(static_cast<UCHAR>(i * 31));
    data = bytes;
    for (unsigned i = 0; i < kPackets; ++i) {
      PNDIS_PACKET p = nullptr;
      NdisAllocatePacket(&status, &p, packetPool);
      if (status != NDIS_STATUS_SUCCESS) Fail("no packet");
      PNDIS_BUFFER head = nullptr, rest = nullptr;
      NdisAllocateBuffer(&status, &head, bufferPool, data.data(), 14);
      NdisAllocateBuffer(&status, &rest, bufferPool, data.data() + 14, static_cast<UINT>(data.size()) - 14);
      NdisChainBufferAtBack(p, head);
      NdisChainBufferAtBack(p, rest);
      packets.push_back(p);
    }
  }
  // As the chip does when the access point acknowledges: every descriptor
  // of the low ring it owns is finished (OWN cleared, acknowledged, no
  // retries).
  unsigned Finish() {
    unsigned finished = 0;
    TxQueue& ring = adapter->TxLowQueue;
    for (ULONG i = 0; i < ring.NumDescriptors; ++i) {
      TxDescriptor& d = ring.Start[i];
      if ((d.Control & 0x80000000u) == 0) continue;
      d.Control = (d.Control & ~0x80000000u & ~0xFFu) | kTxDescriptorSucceeded;
      ++finished;
    }
    return finished;
  }

  CompletionCounter protocol;
  NDIS_HANDLE packetPool = nullptr;
  NDIS_HANDLE bufferPool = nullptr;
  std::vector<UCHAR> data;
  std::vector<PNDIS_PACKET> packets;
};

void BM_TransmitPacket1500(benchmark::State& state) {
  static Card* card = new Card;  // one card for the run
  const unsigned batch = static_cast<unsigned>(state.range(0));
  const uint64_t before = card->protocol.completed;
  uint64_t sent = 0;
  for (auto _ : state) {
    kernel::SendPackets(card->miniport, card->packets.data(), batch);
    if (card->Finish() == 0) state.SkipWithError("nothing reached the ring");
    {
      kernel::IrqlScope dispatch(DISPATCH_LEVEL);
      NdisAcquireSpinLock(&card->adapter->AdapterLock);
      MpCompleteTransmits(card->adapter);
      NdisReleaseSpinLock(&card->adapter->AdapterLock);
    }
    sent += batch;
  }
  // The completions reach the protocol through the kernel's dispatcher.
  kernel::Clock::Get().WaitDispatcherIdle();
  if (card->protocol.completed - before != sent) state.SkipWithError("a packet was not completed once");
  if (card->protocol.failed != 0) state.SkipWithError("a packet failed");
  state.SetItemsProcessed(static_cast<int64_t>(sent));
  state.SetBytesProcessed(static_cast<int64_t>(sent * kPayload));
  state.counters["packets_per_send"] = batch;
  state.counters["air_us_54M"] =
      static_cast<double>(*machine::air::PpduDurationUs(kMpdu + 4, 108, false, 2437));
}
BENCHMARK(BM_TransmitPacket1500)->Arg(1)->Arg(kPackets)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::AirShareReporter reporter("packets_per_send");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
