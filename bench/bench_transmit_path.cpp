// The driver's transmit path per packet: a card brought up by the
// initialise handler, associated to an access point, and 1,500-byte
// packets (1,514 bytes with the Ethernet header, in two buffers) through
// the send handler: classification, the 802.11 and LLC/SNAP headers, the
// gather or the copy, the descriptors handed over and the kick; then the
// completion's walk of the ring in the interrupt DPC, with the statistics
// and the completion to the protocol. The chip's part (finishing each
// frame's descriptors) runs inside the timing, as stopping the timer
// around it would cost more than it does. Reported after the runs: the CPU
// time per packet as a share of the frame's air time at 54 Mb/s. The clear
// path only; tamso_bench_ccmp_path measures the software CCMP one.
#include <benchmark/benchmark.h>

#include "bench/air_share_reporter.h"
#include "bench/associated_card.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/miniport/miniport_host.h"

namespace {

constexpr UCHAR kDestination[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x42};
constexpr size_t kMpdu = 24 + 8 + bench::kPayload;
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

struct Card : bench::AssociatedCard {
  Card() : AssociatedCard("transmit benchmark") {
    Associate(&protocol);
    MakePackets(kDestination, bench::kPayload, kPackets);
  }
  CompletionCounter protocol;
};

void BM_TransmitPacket1500(benchmark::State& state) {
  static Card* card = new Card;  // one card for the run
  const unsigned batch = static_cast<unsigned>(state.range(0));
  const uint64_t before = card->protocol.completed;
  uint64_t sent = 0;
  for (auto _ : state) {
    kernel::SendPackets(card->miniport, card->packets.data(), batch);
    if (card->FinishTransmits() == 0) state.SkipWithError("nothing reached the ring");
    card->CompleteTransmits();
    sent += batch;
  }
  // The completions reach the protocol through the kernel's dispatcher.
  kernel::Clock::Get().WaitDispatcherIdle();
  if (card->protocol.completed - before != sent) state.SkipWithError("a packet was not completed once");
  if (card->protocol.failed != 0) state.SkipWithError("a packet failed");
  state.SetItemsProcessed(static_cast<int64_t>(sent));
  state.SetBytesProcessed(static_cast<int64_t>(sent * bench::kPayload));
  state.counters["packets_per_send"] = batch;
  state.counters["air_us_54M"] = bench::AirUs54M(kMpdu);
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
