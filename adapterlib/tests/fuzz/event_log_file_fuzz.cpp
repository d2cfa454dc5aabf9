// Fuzz target: the driver's reply to the event-log query, as the library
// saves it to a file (ZX_SaveLog). The reply fills the query's buffer (its
// bytes, the rest zero as the buffer starts); whatever it holds, the file
// is the header with the record count cut to the bytes behind it and those
// bytes masked, which unmasking gives back, and nothing is read past the
// buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "adapterlib/status/event_log_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tamsolib;
  std::vector<uint8_t> filled(kEventLogQueryBytes, 0);
  if (size != 0) std::memcpy(filled.data(), data, size < filled.size() ? size : filled.size());
  const std::vector<uint8_t>& reply = filled;
  // The same reply in a block of its own size too, so that a read past a
  // short reply is seen.
  const std::vector<uint8_t> exact(data, data + size);
  for (const std::vector<uint8_t>* r : {&reply, &exact}) {
    const std::vector<uint8_t> file = EventLogFileBytes(r->data(), r->size());
    if (r->size() < 12) {
      if (!file.empty()) std::abort();
      continue;
    }
    uint32_t claimed, saved;
    std::memcpy(&claimed, r->data(), 4);
    std::memcpy(&saved, file.data(), 4);
    const size_t room = r->size() - 12;
    if (saved != (claimed < room ? claimed : room)) std::abort();
    if (file.size() != 12 + size_t{saved}) std::abort();
    if (std::memcmp(file.data() + 4, r->data() + 4, 8) != 0) std::abort();
    for (size_t i = 0; i < saved; ++i)
      if (MaskEventLogByte(file[12 + i], i) != (*r)[12 + i]) std::abort();
  }
  return 0;
}
