// A saturated link: the benchmarks' station (bench_station.h) started,
// surveyed and joined, then 1,500-byte frames sent back to back both ways
// at once: up through a protocol that keeps a window of packets with the
// miniport (each completed packet goes again at once), and down from the
// host behind the access point, which keeps a window of frames on their
// way to the card. Timed: the data phase alone, on virtual time and in
// real time. Reported: the frames, the machine time the phase simulates
// (air_s), real and CPU time per second of it (real_per_air,
// cpu_per_air), and the frames per second of machine time (below the
// air's own rate in real time: the machine did not keep up).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_station.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/miniport_host.h"
#include "platform/kernel/ndis_packet.h"
#include "platform/kernel/ndis_status.h"

namespace {

using kernel::Clock;

constexpr unsigned kFramesEachWay = 2000;
constexpr unsigned kWindow = 8;  // packets with the miniport, frames on their way down

// A protocol bound above the card that owns kWindow packets over one frame
// and gets each back from its send completion.
class WindowSender : public kernel::BoundProtocol {
 public:
  WindowSender(NDIS_HANDLE miniport, const std::vector<uint8_t>& frame) : frame_(frame) {
    NDIS_STATUS status;
    NdisAllocatePacketPool(&status, &packetPool_, kWindow, 0);
    NdisAllocateBufferPool(&status, &bufferPool_, kWindow);
    for (unsigned i = 0; i < kWindow; ++i) {
      PNDIS_PACKET packet = nullptr;
      NdisAllocatePacket(&status, &packet, packetPool_);
      if (status != NDIS_STATUS_SUCCESS) break;
      PNDIS_BUFFER buffer = nullptr;
      NdisAllocateBuffer(&status, &buffer, bufferPool_, frame_.data(), UINT(frame_.size()));
      if (status != NDIS_STATUS_SUCCESS) {
        NdisFreePacket(packet);
        break;
      }
      NdisChainBufferAtBack(packet, buffer);
      free_.push_back(packet);
      packets_.push_back(packet);
    }
    binding_ = kernel::BindProtocol(miniport, this);
  }
  ~WindowSender() override {
    // Every packet is back first: the caller waited for the completions.
    kernel::UnbindProtocol(binding_);
    for (PNDIS_PACKET packet : packets_) {
      PNDIS_BUFFER chained = nullptr;
      NdisUnchainBufferAtFront(packet, &chained);
      if (chained != nullptr) NdisFreeBuffer(chained);
      NdisFreePacket(packet);
    }
    NdisFreeBufferPool(bufferPool_);
    NdisFreePacketPool(packetPool_);
  }
  WindowSender(const WindowSender&) = delete;
  WindowSender& operator=(const WindowSender&) = delete;

  bool Ready() const { return packets_.size() == kWindow; }

  // Sends the packets that are back, at most `limit`; returns how many.
  unsigned SendFree(unsigned limit) {
    std::vector<PNDIS_PACKET> batch;
    {
      auto lock = Clock::Get().Lock();
      while (!free_.empty() && batch.size() < limit) {
        batch.push_back(free_.back());
        free_.pop_back();
      }
    }
    if (!batch.empty()) kernel::BindingSendPackets(binding_, batch.data(), UINT(batch.size()));
    return unsigned(batch.size());
  }

  void SendComplete(PNDIS_PACKET packet, NDIS_STATUS status) override {
    {
      auto lock = Clock::Get().Lock();
      free_.push_back(packet);
      if (status != NDIS_STATUS_SUCCESS) ++failed;
      ++completed;
    }
    Clock::Get().Notify();
  }

  // Under the clock's lock.
  size_t FreeLocked() const { return free_.size(); }
  uint64_t completed = 0;
  uint64_t failed = 0;

 private:
  std::vector<uint8_t> frame_;
  NDIS_HANDLE packetPool_ = nullptr;
  NDIS_HANDLE bufferPool_ = nullptr;
  NDIS_HANDLE binding_ = nullptr;
  std::vector<PNDIS_PACKET> packets_;
  std::vector<PNDIS_PACKET> free_;  // under the clock's lock
};

bench::Outcome Saturate(const std::filesystem::path& root) {
  bench::Station station(root);
  if (!station.Start() || !station.SurveyAndJoin()) return {station.Error()};
  Clock& clock = Clock::Get();
  WindowSender sender(station.Miniport(), station.Up());
  if (!sender.Ready()) return {"no packets for the sender"};
  const bench::RunTimer timer;
  unsigned sentUp = 0, sentDown = 0;
  for (;;) {
    // Waits until the sender has a packet back, a frame down has arrived,
    // or everything has; a second of machine time without any is a fault.
    uint64_t arrivedDown = 0;
    bool done = false;
    const bool moved = clock.WaitUntil(clock.Now() + Clock::kSecond, [&] {
      arrivedDown = station.receiver.frames;
      done = station.wired.frames >= kFramesEachWay && arrivedDown >= kFramesEachWay &&
             sender.completed >= kFramesEachWay;
      return done || (sentUp < kFramesEachWay && sender.FreeLocked() != 0) ||
             (sentDown < kFramesEachWay && sentDown - arrivedDown < kWindow);
    });
    if (done) break;
    if (!moved) return {"the link stalled with " + std::to_string(sentUp) + " up and " + std::to_string(sentDown) +
                        " down sent"};
    sentUp += sender.SendFree(kFramesEachWay - sentUp);
    while (sentDown < kFramesEachWay && sentDown - arrivedDown < kWindow) {
      if (!station.AccessPoint().FromDistributionSystem(station.Down())) return {"the access point refused a frame"};
      ++sentDown;
    }
  }
  bench::Outcome out;
  timer.Stop(out);
  if (sender.failed != 0) out.error = std::to_string(sender.failed) + " sends failed";
  return out;
}

void BM_SaturatedLink(benchmark::State& state) {
  const auto mode = state.range(0) == 0 ? kernel::ClockMode::Virtual : kernel::ClockMode::Real;
  bench::RunStationBenchmark(state, mode, 2 * kFramesEachWay, Saturate);
}
// 0: virtual time, 1: real time.
BENCHMARK(BM_SaturatedLink)->ArgName("real")->Arg(0)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaturatedLink)->ArgName("real")->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
