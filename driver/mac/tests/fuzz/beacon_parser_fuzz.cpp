// Fuzz target: a management frame off the air, of any length and content,
// through the element search (every id and vendor kind), the hidden-SSID
// test, the beacon parser and the scan-list update. Nothing may read
// outside the frame; every length the descriptor reports stays within its
// room, and the holders point into the descriptor.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "driver/mac/mgmt/bss_descriptor.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

AdapterContext* Adapter() {
  static AdapterContext* adapter = [] {
    auto* a = new AdapterContext{};
    a->MlmeState = kMlmeStateActiveScan;
    a->CurrentWirelessMode = 4;
    a->TunedChannel = 6;
    a->SpectrumManagement = 1;
    a->QoS = 1;
    for (UCHAR c = 1; c <= 14; ++c) a->Survey.VisitOrder[c - 1] = c;
    a->Survey.ChannelCount = 14;
    return a;
  }();
  return adapter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // An exact-size copy, so that any read past the frame is caught.
  std::vector<UCHAR> frame(data, data + size);
  const UCHAR* f = frame.data();
  const ULONG length = static_cast<ULONG>(size);
  for (unsigned id = 0; id < 256; ++id) {
    for (ULONG kind = 0; kind < (id == kEidVendor ? kVendorKinds : 1); ++kind) {
      const InfoElement e = MacFindInfoElement(f, length, static_cast<UCHAR>(id), kind);
      if (e.Body != nullptr) Check(e.Body >= f && e.Body + e.Length <= f + length);
    }
  }
  MacIsHiddenSsidFrame(f, length);

  AdapterContext* a = Adapter();
  a->OwnSecurityElementRsn = size > 0 && (f[0] & 1);
  auto d = std::make_unique<BssDescriptor>();
  MacRebaseBssHolders(d.get());
  Rfd record{};
  record.Data = frame.data();
  record.Completed.Signal = size > 1 ? static_cast<ULONG>(f[1]) << kRxSignalRssiShift : 0;
  if (size >= kBeaconElements) {
    Check(MacParseBeacon(a, f, length, d.get(), &record));
    Check(d->SsidHolder.Length <= 32 && d->RatesHolder.Length <= kBssRatesRoom &&
          d->ExtendedRatesHolder.Length <= kBssExtendedRatesRoom && d->FrameBodyHolder.Length <= kBssFrameBodyRoom &&
          d->SecurityElementHolder.Length <= kBssSecurityElementRoom &&
          d->VendorElementHolder.Length <= kBssVendorElementRoom);
    Check(d->FrameBodyHolder.Data == d->FrameBody && d->SsidHolder.Data == d->Ssid);
  }
  if (a->ScanListCount >= kBssListEntries) a->ScanListCount = 0;
  MacUpdateScanList(a, f, length, &record);
  return 0;
}
