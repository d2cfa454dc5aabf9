// Fuzz target: the pcap reader takes files user mode sends to a running
// machine to play into its air (and files given to the air tests);
// whatever the bytes, it reads records that lie inside the file or
// refuses the file with a message, and never crashes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/air/capture/pcap_playback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One file of its own for the whole run, removed at exit.
  static const struct File {
    std::string path;
    File() {
      char name[] = "/tmp/pcap-fuzz-XXXXXX";
      const int fd = mkstemp(name);
      if (fd >= 0) close(fd);
      path = name;
    }
    ~File() { unlink(path.c_str()); }
  } scratch;
  const std::string& path = scratch.path;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  for (bool fcs : {false, true}) {
    std::vector<machine::air::PcapRecord> records;
    std::string error;
    const bool read = machine::air::ReadPcap(path, fcs, records, error);
    if (!read && error.empty()) std::abort();
    size_t total = 0;
    for (const auto& r : records) total += r.mpdu.size();
    if (read && total > size) std::abort();
  }
  return 0;
}
