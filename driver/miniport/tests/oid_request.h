// OID requests as NDIS makes them to a started card, with the caller's
// buffer watched: it starts at an odd address, is filled with a marker
// byte, and has guard bytes behind it, so that a test sees every byte a
// handler wrote and any write past the buffer's end.
#pragma once

#include <cstring>
#include <vector>

#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"

namespace miniport_testing {

inline constexpr UCHAR kUntouched = 0xEE;
inline constexpr size_t kGuardBytes = 16;

struct OidAnswer {
  NDIS_STATUS status = 0;
  ULONG bytesDone = 0;  // BytesWritten of a query, BytesRead of a set
  ULONG bytesNeeded = 0;
  std::vector<UCHAR> bytes;  // the buffer as the handler left it
  bool guardIntact = true;

  bool Untouched(size_t from = 0) const {
    for (size_t i = from; i < bytes.size(); ++i) {
      if (bytes[i] != kUntouched) return false;
    }
    return true;
  }
  ULONG Ulong(size_t at = 0) const {
    ULONG v = 0;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
  }
};

// `content` fills the start of the buffer (a set's data); the rest holds
// the marker.
inline OidAnswer OidRequest(NDIS_HANDLE miniport, bool query, NDIS_OID oid, ULONG length,
                            const std::vector<UCHAR>& content = {}) {
  std::vector<UCHAR> storage(1 + length + kGuardBytes, kUntouched);
  if (!content.empty()) std::memcpy(storage.data() + 1, content.data(), std::min<size_t>(content.size(), length));
  OidAnswer a;
  a.bytesDone = a.bytesNeeded = 0xBAD;
  UCHAR* buffer = storage.data() + 1;
  a.status = query ? kernel::QueryInformation(miniport, oid, buffer, length, &a.bytesDone, &a.bytesNeeded)
                   : kernel::SetInformation(miniport, oid, buffer, length, &a.bytesDone, &a.bytesNeeded);
  for (size_t i = 0; i < kGuardBytes; ++i) {
    if (storage[1 + length + i] != kUntouched) a.guardIntact = false;
  }
  a.bytes.assign(buffer, buffer + length);
  return a;
}

inline OidAnswer Query(NDIS_HANDLE miniport, NDIS_OID oid, ULONG length) {
  return OidRequest(miniport, true, oid, length);
}
inline OidAnswer Set(NDIS_HANDLE miniport, NDIS_OID oid, const std::vector<UCHAR>& content) {
  return OidRequest(miniport, false, oid, static_cast<ULONG>(content.size()), content);
}
inline std::vector<UCHAR> UlongBytes(ULONG v) {
  std::vector<UCHAR> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

}  // namespace miniport_testing
