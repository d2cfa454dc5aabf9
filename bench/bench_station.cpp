// The benchmarks' station; see bench_station.h.
#include "bench/bench_station.h"

#include <stdlib.h>
#include <time.h>

#include <cstring>

#include "driver/miniport/core/miniport_handlers.h"
#include "machine/host/machine_registry.h"
#include "machine/host/packet_protocol.h"
#include "machine/system/machine_description.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/kernel/ndis/ndis_status.h"
#include "platform/win32/registry/registry.h"

namespace bench {

namespace {

using kernel::Clock;

// Builds a simulated machine with one card and one access point, joins them through the driver,
// and measures a workload run on top. RunStationBenchmark sets the clock mode, loads the driver
// and hands the callback a fresh folder per iteration; the callback is expected to construct a
// Station, then call Start and SurveyAndJoin in that order. A failed step leaves its reason in the
// station's error text, which makes later steps return false at once. Frame counters change under
// the clock's lock, followed by a notification, so a wait on the clock can test them.
constexpr char kService[] = "tamsonic";
constexpr char kSsid[] = "BenchNet";
constexpr uint8_t kWired[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x5A};  // the host behind the access point
// The driver's survey state (a vendor OID): 0x1AA while a survey runs.
constexpr uint32_t kOidScanState = 0xFF0101BD;
constexpr uint32_t kScanStateRunning = 0x1AA;

NDIS_STATUS Set(NDIS_HANDLE miniport, NDIS_OID oid, std::vector<uint8_t> data) {
  ULONG read = 0, needed = 0;
  return kernel::SetInformation(miniport, oid, data.empty() ? nullptr : data.data(), ULONG(data.size()), &read,
                                &needed);
}

// A failed query gives 0xFFFFFFFF, which equals neither the running survey state nor the connected
// state the callers compare with.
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
  // The condition is tested before each step and once more after the last, so 10000 ms means at
  // most 1,000 sleeps and 1,001 tests.
  for (unsigned t = 0; t < ms; t += 10) {
    if (done()) return true;
    Clock::Get().SleepFor(10 * Clock::kMillisecond);
  }
  return done();
}

}  // namespace

bool LoadDriverOnce() {
  // The static initialiser runs once, so a failed registration is remembered too and not tried
  // again.
  static bool loaded = [] {
    kernel::LoadedDriver driver;
    kernel::CallDriverEntry(&DriverEntry, kService, driver);
    return driver.Registered();
  }();
  return loaded;
}

void WiredHost::FromBss(std::vector<uint8_t> frame) {
  {
    auto lock = Clock::Get().Lock();
    // An Ethernet frame starts with its destination, so only full 1,514-byte frames addressed to
    // the wired host count; other traffic is ignored.
    if (frame.size() == kFrameBytes && std::memcmp(frame.data(), kWired, 6) == 0) ++frames;
  }
  Clock::Get().Notify();
}

bool Receiver::Receive(PNDIS_PACKET packet) {
  const std::vector<uint8_t> frame = machine::PacketBytes(packet);
  {
    auto lock = Clock::Get().Lock();
    // The source address is at offset 6, after the destination.
    if (frame.size() == kFrameBytes && std::memcmp(frame.data() + 6, kWired, 6) == 0) ++frames;
  }
  Clock::Get().Notify();
  return false;
}

Station::Station(const std::filesystem::path& root) {
  kernel::ResetEnvironment();
  // The peer's name must match the AccessPointNamed lookup below, and its SSID is the one
  // SurveyAndJoin asks for.
  const std::string description = "root " + root.string() +
                                  "\n[card]\nslot 3\n"
                                  "[peer]\nname ap\nrole access-point\nssid " +
                                  kSsid + "\nchannel 6\naddress 02:aa:00:00:00:01\n";
  machine::DescriptionResult parsed = machine::ParseMachineDescription(description, root / "bench.machine");
  if (!parsed.error.empty()) {
    error_ = parsed.error;
    return;
  }
  machine_ = machine::Machine::Build(std::move(parsed.description), error_);
  if (!machine_) return;
  error_ = machine::OpenMachineRegistry(machine_->Description());
  if (!error_.empty()) return;
  ap_ = machine_->AccessPointNamed("ap");
  ap_->SetDistributionSystem(&wired);
}

bool Station::Start() {
  if (!error_.empty()) return false;
  card_ = std::make_unique<machine::PnpCard>(machine_->Cards().at(0));
  machine::HostCardReport report;
  card_->Start(kService, report);
  if (!card_->Up()) {
    error_ = "the card did not come up";
    return false;
  }
  binding_ = kernel::BindProtocol(card_->Miniport(), &receiver);
  uint32_t filter = 0x0B;  // directed, multicast, broadcast
  ULONG read = 0, needed = 0;
  kernel::BindingSetInformation(binding_, OID_GEN_CURRENT_PACKET_FILTER, &filter, sizeof filter, &read, &needed);

  uint8_t station[6] = {};
  ULONG written = 0;
  kernel::QueryInformation(card_->Miniport(), OID_802_3_CURRENT_ADDRESS, station, 6, &written, &needed);
  // Destination, source, a two-byte EtherType and the payload make 6 + 6 + 2 + 1500 = 1514 bytes,
  // the exact size both counters require. Payload bytes wrap at 256: index 20 gives 260, stored as
  // 4.
  up_.assign(kWired, kWired + 6);
  up_.insert(up_.end(), station, station + 6);
  up_.insert(up_.end(), {0x88, 0xB5});
  for (size_t i = 0; i < kPayload; ++i) up_.push_back(uint8_t(i * 13));
  down_ = up_;
  std::memcpy(down_.data(), station, 6);
  std::memcpy(down_.data() + 6, kWired, 6);
  return true;
}

Station::~Station() {
  // Teardown runs from the outside in: the access point lets go of the wired member, the protocol
  // unbinds while the miniport still exists, and the card goes before the machine it was taken
  // from.
  if (ap_ != nullptr) ap_->SetDistributionSystem(nullptr);
  if (binding_ != nullptr) kernel::UnbindProtocol(binding_);
  if (card_) card_->Stop();
  card_.reset();
  machine_.reset();
  win32::SetRegistryDatabase("");
}

bool Station::SurveyAndJoin() {
  if (!error_.empty()) return false;
  const NDIS_HANDLE miniport = card_->Miniport();
  // Lets the survey begun by the card's start finish before another is requested. The result is
  // not needed here, as the scan request and the wait after it decide.
  RunUntil(10000, [&] { return QueryUlong(miniport, kOidScanState) != kScanStateRunning; });
  if (Set(miniport, OID_802_11_BSSID_LIST_SCAN, {}) != NDIS_STATUS_SUCCESS) {
    error_ = "the scan was refused";
    return false;
  }
  if (!RunUntil(10000, [&] { return QueryUlong(miniport, kOidScanState) != kScanStateRunning; })) {
    error_ = "the survey did not end";
    return false;
  }
  // The SSID structure is a four-byte little-endian length followed by 32 bytes of name:
  // "BenchNet" puts 8 in byte 0 and its letters in bytes 4 to 11.
  std::vector<uint8_t> ssid(36, 0);
  ssid[0] = uint8_t(std::strlen(kSsid));
  std::memcpy(ssid.data() + 4, kSsid, std::strlen(kSsid));
  if (Set(miniport, OID_802_11_SSID, ssid) != NDIS_STATUS_SUCCESS) {
    error_ = "the SSID was refused";
    return false;
  }
  if (!RunUntil(10000, [&] { return QueryUlong(miniport, OID_GEN_MEDIA_CONNECT_STATUS) == NdisMediaStateConnected; })) {
    error_ = "the card did not connect";
    return false;
  }
  return true;
}

ScratchRoot::ScratchRoot() {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array. On
  // failure the path stays empty and Made() is false.
  char pattern[] = "/tmp/tamso-bench-XXXXXX";
  if (mkdtemp(pattern) != nullptr) path_ = pattern;
}

ScratchRoot::~ScratchRoot() {
  if (path_.empty()) return;
  std::error_code ignored;
  // The error_code overload reports failure without throwing, which matters in a destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchRoot::Next() { return path_ / std::to_string(next_++); }

double ProcessCpuSeconds() {
  // This clock adds up all threads of the process, so CPU time can exceed real time.
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

RunTimer::RunTimer()
    : startedAt_(Clock::Get().Now()), realStart_(std::chrono::steady_clock::now()), cpuStart_(ProcessCpuSeconds()) {}

void RunTimer::Stop(Outcome& outcome) const {
  outcome.airSeconds = double(Clock::Get().Now() - startedAt_) / double(Clock::kSecond);
  outcome.realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart_).count();
  outcome.cpuSeconds = ProcessCpuSeconds() - cpuStart_;
}

void RunStationBenchmark(benchmark::State& state, kernel::ClockMode mode, unsigned frames,
                         const std::function<Outcome(const std::filesystem::path& root)>& run) {
  Clock::Get().SetMode(mode);
  // Restores virtual time on every way out, early returns included.
  struct BackToVirtual {
    ~BackToVirtual() { Clock::Get().SetMode(kernel::ClockMode::Virtual); }
  } back;
  if (!LoadDriverOnce()) {
    state.SkipWithError("the driver did not register");
    return;
  }
  ScratchRoot scratch;
  if (!scratch.Made()) {
    state.SkipWithError("no machine root");
    return;
  }
  double air = 0, real = 0, cpu = 0;
  for (auto _ : state) {
    const Outcome o = run(scratch.Next());
    if (!o.error.empty()) {
      state.SkipWithError(o.error.c_str());
      break;
    }
    // Used as the iteration's time only when the benchmark is registered with UseManualTime; it
    // leaves out the station's setup and teardown.
    state.SetIterationTime(o.realSeconds);
    air += o.airSeconds;
    real += o.realSeconds;
    cpu += o.cpuSeconds;
  }
  // The ratios below divide by the machine time, which is zero if no iteration got through.
  if (air <= 0) return;
  state.counters["frames"] = frames;
  state.counters["air_s"] = benchmark::Counter(air, benchmark::Counter::kAvgIterations);
  // Sums are divided by sums: three iterations of 2 s machine time and 0.5 s real time give 1.5 /
  // 6 = 0.25, and with 4,000 frames each, 12,000 / 6 = 2,000 frames per second.
  state.counters["real_per_air"] = real / air;
  state.counters["cpu_per_air"] = cpu / air;
  state.counters["frames_per_air_s"] = double(frames) * double(state.iterations()) / air;
}

}  // namespace bench
