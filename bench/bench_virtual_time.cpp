// The machine on virtual time against the air time it simulates: the
// benchmarks' station (bench_station.h) started, surveyed and joined, then
// 1,000 data frames of 1,500 bytes of payload exchanged with the host
// behind the access point: 500 sent through a bound protocol, each
// answered by the host before the next goes. Reported: the machine time
// the run simulates (air_s), the real time it took, and real time per
// second of machine time (real_per_air; below 1: faster than the air).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_station.h"
#include "machine/host/packet_protocol.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/ndis_status.h"

namespace {

using kernel::Clock;

constexpr unsigned kRounds = 500;  // each a frame up and its answer down

bench::Outcome SurveyJoinAndExchange(const std::filesystem::path& root) {
  bench::Station station(root);
  if (!station.Error().empty()) return {station.Error()};
  Clock& clock = Clock::Get();
  const bench::RunTimer timer;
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
  bench::Outcome out;
  timer.Stop(out);
  return out;
}

void BM_SurveyJoinAndExchange1000Frames(benchmark::State& state) {
  bench::RunStationBenchmark(state, kernel::ClockMode::Virtual, 2 * kRounds, SurveyJoinAndExchange);
}
BENCHMARK(BM_SurveyJoinAndExchange1000Frames)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
