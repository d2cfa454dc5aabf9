// A station for the machine benchmarks: a machine built from its
// description (one card, one scripted open access point with a host
// behind its distribution system), the driver started on the card through
// PnP (its initialise and the start's survey), the operating system's scan
// request run to its end, the SSID set and the connection waited for. The
// host behind the access point and a protocol bound above the card count
// the 1,500-byte frames that reach them from each other.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/air/access_point/access_point.h"
#include "machine/air/wired/distribution_system.h"
#include "machine/host/card_pnp.h"
#include "machine/system/machine.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/miniport/miniport_host.h"

namespace bench {

constexpr size_t kPayload = 1500;
constexpr size_t kFrameBytes = 14 + kPayload;

// Loads the driver once per process; false when it did not register.
bool LoadDriverOnce();

// The wired host: counts the frames that leave the BSS for it (the clock's
// waiters see the count).
class WiredHost : public machine::air::DistributionSystem {
 public:
  void FromBss(std::vector<uint8_t> frame) override;
  uint64_t frames = 0;  // under the clock's lock
};

// Counts the frames the miniport indicates from the wired host.
class Receiver : public kernel::BoundProtocol {
 public:
  bool Receive(PNDIS_PACKET packet) override;
  uint64_t frames = 0;  // under the clock's lock
};

class Station {
 public:
  // Builds the machine in `root`; Error() tells what failed.
  explicit Station(const std::filesystem::path& root);
  // Unbinds, stops the card and drops the machine.
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Starts the card through PnP and binds the receiver above it; false
  // (with Error()) when it did not come up.
  bool Start();
  // Runs the survey and the join; false (with Error()) when either failed.
  bool SurveyAndJoin();

  const std::string& Error() const { return error_; }
  NDIS_HANDLE Miniport() const { return card_ ? card_->Miniport() : nullptr; }
  machine::air::AccessPoint& AccessPoint() const { return *ap_; }
  // A frame from the card to the wired host, and one back.
  const std::vector<uint8_t>& Up() const { return up_; }
  const std::vector<uint8_t>& Down() const { return down_; }

  WiredHost wired;
  Receiver receiver;

 private:
  std::string error_;
  std::unique_ptr<machine::Machine> machine_;
  machine::air::AccessPoint* ap_ = nullptr;
  std::unique_ptr<machine::PnpCard> card_;
  NDIS_HANDLE binding_ = nullptr;
  std::vector<uint8_t> up_, down_;
};

// A scratch folder unique to the run, removed with the object.
class ScratchRoot {
 public:
  ScratchRoot();
  ~ScratchRoot();
  bool Made() const { return !path_.empty(); }
  std::filesystem::path Next();  // a fresh machine root inside it

 private:
  std::filesystem::path path_;
  unsigned next_ = 0;
};

// What one timed run of a station gives: the machine time it simulates and
// the real and CPU time it took; `error` empty when it got through.
struct Outcome {
  std::string error;
  double airSeconds = 0;
  double realSeconds = 0;
  double cpuSeconds = 0;
};

// The CPU time the process has used, in seconds.
double ProcessCpuSeconds();

// Times a run from now to its end: the machine time, real time and CPU
// time since the object was made.
class RunTimer {
 public:
  RunTimer();
  // Fills the outcome's times with those since the timer started.
  void Stop(Outcome& outcome) const;

 private:
  kernel::Clock::Time startedAt_;
  std::chrono::steady_clock::time_point realStart_;
  double cpuStart_;
};

// Runs `run` once per iteration of `state` on the clock in `mode`, each in
// a fresh machine root (the driver loaded once), and reports the frames,
// the machine time per iteration (air_s), real and CPU time per second of
// it (real_per_air, cpu_per_air) and the frames per second of machine time
// (frames_per_air_s). A run's error ends the benchmark with it. The clock
// is back on virtual time afterwards.
void RunStationBenchmark(benchmark::State& state, kernel::ClockMode mode, unsigned frames,
                         const std::function<Outcome(const std::filesystem::path& root)>& run);

}  // namespace bench
