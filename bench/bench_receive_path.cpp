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

#include <cstring>
#include <vector>

#include "bench/air_share_reporter.h"
#include "bench/associated_card.h"

namespace {

constexpr UCHAR kSource[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x42};
constexpr size_t kMpdu = 24 + 8 + bench::kPayload;

class CountingProtocol : public kernel::BoundProtocol {
 public:
  bool Receive(PNDIS_PACKET) override {
    ++packets;
    return false;
  }
  uint64_t packets = 0;
};

// A data frame from the access point (FromDS, LLC/SNAP) to the station.
std::vector<UCHAR> DataFrame(const UCHAR* station) {
  std::vector<UCHAR> f = {0x08, 0x02, 0x00, 0x00};
  f.insert(f.end(), station, station + 6);
  f.insert(f.end(), bench::kBssid, bench::kBssid + 6);
  f.insert(f.end(), kSource, kSource + 6);
  f.push_back(0);
  f.push_back(0);
  const UCHAR snap[] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00};
  f.insert(f.end(), snap, snap + sizeof snap);
  for (size_t i = 0; i < bench::kPayload; ++i) f.push_back(static_cast<UCHAR>(i * 31));
  return f;
}

struct Card : bench::AssociatedCard {
  Card() : AssociatedCard("receive benchmark"), frame(DataFrame(adapter->CurrentAddress)) { Associate(&protocol); }

  // The chip's part: `count` copies of the frame, each with its own
  // sequence number, so none is a duplicate.
  unsigned Fill(unsigned count) {
    return FillReceive(count, frame.size(), [this](UCHAR* f) {
      std::memcpy(f, frame.data(), frame.size());
      f[22] = static_cast<UCHAR>(sequence << 4);
      f[23] = static_cast<UCHAR>(sequence >> 4);
      sequence = (sequence + 1) & 0xFFF;
    });
  }

  CountingProtocol protocol;
  std::vector<UCHAR> frame;
  unsigned sequence = 0;
};

void BM_ReceiveFrame1500(benchmark::State& state) {
  static Card* card = new Card;  // one card for the run
  const unsigned batch = static_cast<unsigned>(state.range(0));
  const uint64_t before = card->protocol.packets;
  uint64_t frames = 0;
  for (auto _ : state) {
    frames += card->Fill(batch);
    card->WalkReceiveRing();
  }
  if (card->protocol.packets - before != frames) state.SkipWithError("a frame was not indicated");
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.SetBytesProcessed(static_cast<int64_t>(frames * bench::kPayload));
  state.counters["frames_per_walk"] = batch;
  state.counters["air_us_54M"] = bench::AirUs54M(kMpdu);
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
