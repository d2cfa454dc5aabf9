// The machine on virtual time against the air time it simulates: a
// machine built from its description (one card, one scripted access point
// with a host behind its distribution system), the driver started on the
// card through PnP (its initialise and the start's survey), the operating
// system's scan request run to its end, the SSID set and the connection
// waited for, then 1,000 data frames of 1,500 bytes of payload exchanged
// with the host behind the access point: 500 sent through a bound
// protocol, each answered by the host before the next goes. Reported: the
// machine time the run simulates (air_s), the real time it took, and real
// time per second of machine time (real_per_air; below 1: faster than the
// air).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/miniport/core/miniport_handlers.h"
#include "machine/air/distribution_system.h"
#include "machine/host/card_pnp.h"
#include "machine/host/machine_registry.h"
#include "machine/host/packet_protocol.h"
#include "machine/machine.h"
#include "machine/machine_description.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/kernel_host.h"
#include "platform/kernel/miniport_host.h"
#include "platform/kernel/ndis_oids.h"
#include "platform/kernel/ndis_status.h"
#include "platform/win32/registry/registry.h"

namespace {

using kernel::Clock;

constexpr char kService[] = "tamsonic";
constexpr unsigned kSlot = 3;
constexpr char kSsid[] = "BenchNet";
constexpr uint8_t kWired[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x5A};  // the host behind the access point
constexpr size_t kPayload = 1500;
constexpr unsigned kRounds = 500;  // each a frame up and its answer down
// The driver's survey state (a vendor OID): 0x1AA while a survey runs.
constexpr uint32_t kOidScanState = 0xFF0101BD;
constexpr uint32_t kScanStateRunning = 0x1AA;

// The wired host: counts what leaves the BSS (the clock's waiters see it).
class WiredHost : public machine::air::DistributionSystem {
 public:
  void FromBss(std::vector<uint8_t> frame) override {
    {
      auto lock = Clock::Get().Lock();
      if (frame.size() == 14 + kPayload && std::memcmp(frame.data(), kWired, 6) == 0) ++frames;
    }
    Clock::Get().Notify();
  }
  uint64_t frames = 0;  // under the clock's lock
};

// Counts the frames the miniport indicates from the wired host.
class Receiver : public kernel::BoundProtocol {
 public:
  bool Receive(PNDIS_PACKET packet) override {
    const std::vector<uint8_t> frame = machine::PacketBytes(packet);
    {
      auto lock = Clock::Get().Lock();
      if (frame.size() == 14 + kPayload && std::memcmp(frame.data() + 6, kWired, 6) == 0) ++frames;
    }
    Clock::Get().Notify();
    return false;
  }
  uint64_t frames = 0;  // under the clock's lock
};

NDIS_STATUS Set(NDIS_HANDLE miniport, NDIS_OID oid, std::vector<uint8_t> data) {
  ULONG read = 0, needed = 0;
  return kernel::SetInformation(miniport, oid, data.empty() ? nullptr : data.data(), ULONG(data.size()), &read,
                                &needed);
}

uint32_t QueryUlong(NDIS_HANDLE miniport, NDIS_OID oid) {
  uint32_t value = 0xFFFFFFFF;
  ULONG written = 0, needed = 0;
  if (kernel::QueryInformation(miniport, oid, &value, sizeof value, &written, &needed) != NDIS_STATUS_SUCCESS)
    return 0xFFFFFFFF;
  return value;
}

// Runs the machine in 10 ms steps until `done` holds, at most `ms`.
template <typename Done>
bool RunUntil(unsigned ms, Done done) {
  for (unsigned t = 0; t < ms; t += 10) {
    if (done()) return true;
    Clock::Get().SleepFor(10 * Clock::kMillisecond);
  }
  return done();
}

struct Outcome {
  std::string error;  // empty when the station got through
  double airSeconds = 0;
  double realSeconds = 0;
};

Outcome SurveyJoinAndExchange(const std::filesystem::path& root) {
  Outcome out;
  kernel::ResetEnvironment();
  const std::string description = "root " + root.string() +
                                  "\n[card]\nslot 3\n"
                                  "[peer]\nname ap\nrole access-point\nssid " +
                                  kSsid + "\nchannel 6\naddress 02:aa:00:00:00:01\n";
  machine::DescriptionResult parsed = machine::ParseMachineDescription(description, root / "bench.machine");
  if (!parsed.error.empty()) return {parsed.error};
  std::string error;
  std::unique_ptr<machine::Machine> m = machine::Machine::Build(std::move(parsed.description), error);
  if (!m) return {error};
  error = machine::OpenMachineRegistry(m->Description());
  if (!error.empty()) return {error};
  WiredHost wired;
  machine::air::AccessPoint* ap = m->AccessPointNamed("ap");
  ap->SetDistributionSystem(&wired);

  const Clock::Time startedAt = Clock::Get().Now();
  const auto realStart = std::chrono::steady_clock::now();
  machine::PnpCard card(m->Cards().at(0));
  machine::HostCardReport report;
  card.Start(kService, report);
  if (!card.Up()) return {"the card did not come up"};
  const NDIS_HANDLE miniport = card.Miniport();
  Receiver receiver;
  const NDIS_HANDLE binding = kernel::BindProtocol(miniport, &receiver);
  uint32_t filter = 0x0B;  // directed, multicast, broadcast
  ULONG read = 0, needed = 0;
  kernel::BindingSetInformation(binding, OID_GEN_CURRENT_PACKET_FILTER, &filter, sizeof filter, &read, &needed);
  std::unique_ptr<machine::PacketProtocol> sender = std::make_unique<machine::PacketProtocol>(miniport);

  // Everything of the run goes, with `what` went wrong (empty: nothing).
  auto finish = [&](const std::string& what) {
    ap->SetDistributionSystem(nullptr);
    sender.reset();
    kernel::UnbindProtocol(binding);
    card.Stop();
    out.error = what;
    return out;
  };
  RunUntil(10000, [&] { return QueryUlong(miniport, kOidScanState) != kScanStateRunning; });
  if (Set(miniport, OID_802_11_BSSID_LIST_SCAN, {}) != NDIS_STATUS_SUCCESS) return finish("the scan was refused");
  if (!RunUntil(10000, [&] { return QueryUlong(miniport, kOidScanState) != kScanStateRunning; }))
    return finish("the survey did not end");
  std::vector<uint8_t> ssid(36, 0);
  ssid[0] = uint8_t(std::strlen(kSsid));
  std::memcpy(ssid.data() + 4, kSsid, std::strlen(kSsid));
  if (Set(miniport, OID_802_11_SSID, ssid) != NDIS_STATUS_SUCCESS) return finish("the SSID was refused");
  if (!RunUntil(10000, [&] { return QueryUlong(miniport, OID_GEN_MEDIA_CONNECT_STATUS) == NdisMediaStateConnected; }))
    return finish("the card did not connect");

  uint8_t station[6] = {};
  ULONG written = 0;
  kernel::QueryInformation(miniport, OID_802_3_CURRENT_ADDRESS, station, 6, &written, &needed);
  std::vector<uint8_t> up(kWired, kWired + 6);
  up.insert(up.end(), station, station + 6);
  up.insert(up.end(), {0x88, 0xB5});
  for (size_t i = 0; i < kPayload; ++i) up.push_back(uint8_t(i * 13));
  std::vector<uint8_t> down = up;
  std::memcpy(down.data(), station, 6);
  std::memcpy(down.data() + 6, kWired, 6);
  Clock& clock = Clock::Get();
  for (unsigned round = 1; round <= kRounds; ++round) {
    if (sender->Send(up.data(), uint32_t(up.size())) != NDIS_STATUS_SUCCESS) return finish("a send failed");
    if (!clock.WaitUntil(clock.Now() + Clock::kSecond, [&] { return wired.frames == round; }))
      return finish("a frame did not reach the wired host");
    if (!ap->FromDistributionSystem(down)) return finish("the access point refused the answer");
    if (!clock.WaitUntil(clock.Now() + Clock::kSecond, [&] { return receiver.frames == round; }))
      return finish("an answer did not reach the protocol");
  }
  out.airSeconds = double(clock.Now() - startedAt) / double(Clock::kSecond);
  out.realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
  return finish("");
}

void BM_SurveyJoinAndExchange1000Frames(benchmark::State& state) {
  static bool loaded = [] {
    Clock::Get().SetMode(kernel::ClockMode::Virtual);
    kernel::LoadedDriver driver;
    kernel::CallDriverEntry(&DriverEntry, kService, driver);
    return driver.Registered();
  }();
  if (!loaded) {
    state.SkipWithError("the driver did not register");
    return;
  }
  char pattern[] = "/tmp/tamso-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no machine root");
    return;
  }
  double air = 0, real = 0;
  for (auto _ : state) {
    const std::filesystem::path root = std::filesystem::path(pattern) / std::to_string(state.iterations());
    const Outcome o = SurveyJoinAndExchange(root);
    win32::SetRegistryDatabase("");
    if (!o.error.empty()) {
      state.SkipWithError(o.error.c_str());
      break;
    }
    state.SetIterationTime(o.realSeconds);
    air += o.airSeconds;
    real += o.realSeconds;
  }
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  if (air <= 0) return;
  state.counters["frames"] = 2 * kRounds;
  state.counters["air_s"] = benchmark::Counter(air, benchmark::Counter::kAvgIterations);
  state.counters["real_per_air"] = real / air;
}
BENCHMARK(BM_SurveyJoinAndExchange1000Frames)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
