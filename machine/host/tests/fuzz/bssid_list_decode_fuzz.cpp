// A BSSID-list answer as the scan command takes it apart: any bytes, any
// count and entry lengths; no read outside the answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/host/host_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> answer(data, data + size);
  std::vector<machine::ScannedBss> list;
  std::string error;
  if (machine::DecodeBssidList(answer, list, error)) (void)machine::FormatScan(3, list);
  return 0;
}
