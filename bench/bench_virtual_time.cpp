// The machine on virtual time against the air time it simulates: the
// benchmarks' station (bench_station.h) started, surveyed and joined, then
// 1,000 data frames of 1,500 bytes of payload exchanged with the host
// behind the access point: 500 sent through a bound protocol, each
// answered by the host before the next goes. Reported: the machine time
// the run simulates (air_s), the real time it took, and real time per
// second of machine time (real_per_air; below 1: faster than the air).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/bench_station.h"
#include "machine/host/packet_protocol.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/ndis/ndis_status.h"

namespace {

using kernel::Clock;

constexpr unsigned kRounds = 500;  // each a frame up and its answer down

struct Outcome {
  std::string error;  // empty when the station got through
  double airSeconds = 0;
  double realSeconds = 0;
  double cpuSeconds = 0;
};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

Outcome SurveyJoinAndExchange(const std::filesystem::path& root) {
  Outcome out;
  bench::Station station(root);
  if (!station.Error().empty()) return {station.Error()};
  Clock& clock = Clock::Get();
  const Clock::Time startedAt = clock.Now();
  const auto realStart = std::chrono::steady_clock::now();
  const double cpuStart = ProcessCpuSeconds();
  if (!station.Start() || !station.SurveyAndJoin()) return {station.Error()};
  auto sender = std::make_unique<machine::PacketProtocol>(station.Miniport());
  for (unsigned round = 1; round <= kRounds; ++round) {
    if (sender->Send(station.Up().data(), uint32_t(station.Up().size())) != NDIS_STATUS_SUCCESS)
      return {"a send failed"};
    if (!clock.WaitUntil(clock.Now() + Clock::kSecond, [&] { return station.wired.frames == round; }))
      return {"a frame did not reach the wired host"};
    if (!station.AccessPoint().FromDistributionSystem(station.Down())) return {"the access point refused the answer"};
    if (!clock.WaitUntil(clock.Now() + Clock::kSecond, [&] { return station.receiver.frames == round; }))
      return {"an answer did not reach the protocol"};
  }
  out.airSeconds = double(clock.Now() - startedAt) / double(Clock::kSecond);
  out.realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
  out.cpuSeconds = ProcessCpuSeconds() - cpuStart;
  return out;
}

void BM_SurveyJoinAndExchange1000Frames(benchmark::State& state) {
  Clock::Get().SetMode(kernel::ClockMode::Virtual);
  if (!bench::LoadDriverOnce()) {
    state.SkipWithError("the driver did not register");
    return;
  }
  bench::ScratchRoot scratch;
  if (!scratch.Made()) {
    state.SkipWithError("no machine root");
    return;
  }
  double air = 0, real = 0, cpu = 0;
  for (auto _ : state) {
    const Outcome o = SurveyJoinAndExchange(scratch.Next());
    if (!o.error.empty()) {
      state.SkipWithError(o.error.c_str());
      break;
    }
    state.SetIterationTime(o.realSeconds);
    air += o.airSeconds;
    real += o.realSeconds;
    cpu += o.cpuSeconds;
  }
  if (air <= 0) return;
  state.counters["frames"] = 2 * kRounds;
  state.counters["air_s"] = benchmark::Counter(air, benchmark::Counter::kAvgIterations);
  state.counters["real_per_air"] = real / air;
  state.counters["cpu_per_air"] = cpu / air;
}
BENCHMARK(BM_SurveyJoinAndExchange1000Frames)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
