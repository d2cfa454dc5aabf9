// The driver's version for the status page and the revision record: the
// version text parsed into four numbers and packed.
//
// The driver files of this system's machine are modules that carry no
// version resource, so the text is the default adapter's DriverVersion
// (the selected adapter's when no default index is set) for every card;
// the driver file name ZX_SetDriverFileName keeps names no file to read.
#include <cctype>
#include <cstdint>
#include <cstdio>

#include "adapterlib/adapter/adapter_enumeration.h"
#include "adapterlib/adapter/adapter_exports.h"
#include "adapterlib/client/client_api_seams.h"
#include "adapterlib/adapter/selected_adapter.h"
#include "adapterlib/settings/setting_request.h"
#include "driver/miniport/oid/vendor_diagnostics_oids.h"

namespace tamsolib {
namespace {

const char* VersionText() {
  return g_DefaultAdapterIndex >= 0 ? ListedDriverVersion(g_DefaultAdapterIndex) : SelectedAdapter.driverVersion;
}

// A decimal number at p (false when there is none), stored as read.
bool ReadPart(const char*& p, uint32_t* out) {
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  uint32_t value = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) value = value * 10 + static_cast<uint32_t>(*p++ - '0');
  *out = value;
  return true;
}

}  // namespace

void ParseDriverVersion(const char* text, uint32_t* packed, uint32_t* major, uint32_t* minor, uint32_t* build,
                        uint32_t* revision) {
  uint32_t* parts[4] = {major, minor, build, revision};
  for (uint32_t* part : parts) *part = 0;
  *packed = 0;
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    if (!ReadPart(p, parts[i])) return;
    if (i < 3) {
      if (*p != '.') return;
      ++p;
    } else if (*p != '\0' && *p != ' ') {
      return;
    }
  }
  // Added at their shifts, not masked.
  *packed = (*major << 24) + (*minor << 16) + (*build << 8) + *revision;
}

void ZX_GetStatusDriverInfo(char* text, uint32_t* uptime) {
  std::snprintf(text, sizeof SelectedAdapter.driverVersion, "%s", VersionText());
  *uptime = QuerySettingWord(OID_ZX_DRIVER_UPTIME);
}

void ZX_GetStatusDriverFileInfo(uint32_t* packed, uint32_t* major, uint32_t* minor, uint32_t* build,
                                uint32_t* revision) {
  ParseDriverVersion(VersionText(), packed, major, minor, build, revision);
}

}  // namespace tamsolib
