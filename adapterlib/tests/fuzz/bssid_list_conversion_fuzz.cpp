// Fuzz target: the driver's BSSID list reply, as the survey exports convert
// it into their records and FindNetworks into the utility's NetworkEntry
// list. Whatever the reply holds, every export converts at most its room
// of records without reading past the reply, and the network list is at
// most 100 entries chained in order, each with a terminated SSID, a BSSID
// text of six hexadecimal pairs and classes of the utility's coding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "adapterlib/client/site_survey.h"

namespace {

[[noreturn]] void Fail() { std::abort(); }

bool IsBssidText(const char* text) {
  if (std::strlen(text) != 17) return false;
  for (int i = 0; i < 17; ++i) {
    const char c = text[i];
    const bool separator = i % 3 == 2;
    if (separator ? c != ':' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tamsolib;
  // The reply in a block of its own size, so that a read past it is seen.
  std::vector<uint8_t> reply(data, data + size);
  static SiteSurveyRecord plain[kMaxNetworks];
  static SiteSurveyRecordEx ex[kMaxNetworks];
  const SurveyExport plainKinds[] = {SurveyExport::Plain, SurveyExport::OrvanePlain};
  const SurveyExport exKinds[] = {SurveyExport::Ex, SurveyExport::AutoCfg, SurveyExport::OrvaneAutoCfg,
                                  SurveyExport::OrvaneEx};
  for (SurveyExport kind : plainKinds) {
    const int n = ConvertBssidList(reply.data(), reply.size(), kind, plain, kMaxNetworks);
    if (n < 0 || n > kMaxNetworks) Fail();
  }
  int n = 0;
  for (SurveyExport kind : exKinds) {
    n = ConvertBssidList(reply.data(), reply.size(), kind, ex, kMaxNetworks);
    if (n < 0 || n > kMaxNetworks) Fail();
  }
  // The last kind is FindNetworks' own.
  static NetworkEntry entries[kMaxNetworks];
  BuildNetworkEntries(ex, n, entries);
  for (int i = 0; i < n; ++i) {
    const NetworkEntry& e = entries[i];
    if (std::memchr(e.szSsid, '\0', sizeof e.szSsid) == nullptr) Fail();
    if (!IsBssidText(e.szBssid)) Fail();
    if (e.nEncryption != 0 && e.nEncryption != 1 && e.nEncryption != 2 && e.nEncryption != 4) Fail();
    if (e.nAuthMode != 0 && e.nAuthMode != 1 && e.nAuthMode != 3 && e.nAuthMode != 4 && e.nAuthMode != 7) Fail();
    if (e.nNetworkType != 0 && e.nNetworkType != 1) Fail();
    if (e.pNext != (i + 1 < n ? &entries[i + 1] : nullptr)) Fail();
  }
  return 0;
}
