// The console report of the per-frame benchmarks and, after each run, the
// CPU time per frame as a share of the frame's air time at 54 Mb/s (the
// run's `air_us_54M` counter; frames per iteration in the counter the
// benchmark names).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

class AirShareReporter : public benchmark::ConsoleReporter {
 public:
  explicit AirShareReporter(std::string framesCounter) : framesCounter_(std::move(framesCounter)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const auto air = run.counters.find("air_us_54M");
      const auto frames = run.counters.find(framesCounter_);
      if (air == run.counters.end() || frames == run.counters.end() || frames->second.value <= 0 ||
          air->second.value <= 0)
        continue;
      const double cpuUs = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
      const double perFrameUs = cpuUs / frames->second.value;
      lines_.push_back(run.benchmark_name() + ": CPU per frame " + Format(perFrameUs, "%.3f") + " us, " +
                       Format(100.0 * perFrameUs / air->second.value, "%.2f") + "% of " +
                       Format(air->second.value, "%.0f") + " us of air at 54 Mb/s");
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const std::string& line : lines_) std::printf("%s\n", line.c_str());
  }

 private:
  static std::string Format(double value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
  }

  std::string framesCounter_;
  std::vector<std::string> lines_;
};

}  // namespace bench
