// tamsohost: runs the simulated machine a description names.
//
//   tamsohost run <description>
//
// Builds the machine, loads the driver, starts and stops every card and
// prints the report with every violation of the kernel's checking mode;
// exits 0 when the driver registered, every card came up and nothing was
// violated, 1 when anything failed, 2 on a bad command line.
#include <cstdio>
#include <cstring>

#include "machine/host/host_run.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "run") != 0) {
    std::fprintf(stderr, "usage: %s run <machine description>\n", argc > 0 ? argv[0] : "tamsohost");
    return 2;
  }
  const machine::HostRun run = machine::RunMachine(argv[2]);
  const std::string text = machine::FormatReport(run.report);
  std::fputs(text.c_str(), stdout);
  return run.report.Succeeded() ? 0 : 1;
}
