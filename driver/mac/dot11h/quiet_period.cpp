// Our BSS's silent-period element, stored as received; the card does not
// go silent.
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/dot11h/dot11h.h"
#include "driver/miniport/core/adapter.h"

namespace {

// Body: count, period, 16-bit duration, 16-bit offset.
constexpr ULONG kQuietBodyLength = 6;

}  // namespace

void MacRecordQuietElement(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length) {
  const InfoElement quiet = MacFindInfoElement(Frame, Length, kEidQuiet, kVendorAny);
  if (quiet.Body == nullptr || quiet.Length < kQuietBodyLength) return;
  Adapter->QuietElement.Count = quiet.Body[0];
  Adapter->QuietElement.Period = quiet.Body[1];
  Adapter->QuietElement.Duration = MacReadUshort(quiet.Body + 2);
  Adapter->QuietElement.Offset = MacReadUshort(quiet.Body + 4);
  Adapter->QuietElementSeen = 1;
}
