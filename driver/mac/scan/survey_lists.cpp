// The survey's list merge: what was heard in this survey first, in the
// order first heard, then the older entries not heard again with half
// their age; an entry whose age reached 0 is dropped.
#include "driver/mac/mgmt/bss_descriptor.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"

void MacMergeAgedBssList(AdapterContext* Adapter, BssDescriptor* List, ULONG Count) {
  ULONG length = Count;
  UCHAR ages[kBssListEntries];
  for (ULONG i = 0; i < Count && i < kBssListEntries; ++i) ages[i] = kBssAgeHeard;
  for (ULONG a = 0; a < Adapter->AgedBssListCount && length < kBssListEntries; ++a) {
    const BssDescriptor& aged = Adapter->AgedBssList[a];
    if (Adapter->AgedBssAge[a] == 0) continue;
    BOOLEAN heard = FALSE;
    for (ULONG i = 0; i < Count && !heard; ++i) {
      heard = MpEqualMemory(List[i].Bssid, aged.Bssid, kMacAddressLength);
    }
    if (heard) continue;
    MacCopyBssList(&List[length], &aged, 1);
    ages[length] = static_cast<UCHAR>(Adapter->AgedBssAge[a] >> 1);
    ++length;
  }
  MacCopyBssList(Adapter->AgedBssList, List, length);
  NdisMoveMemory(Adapter->AgedBssAge, ages, length);
  Adapter->AgedBssListCount = static_cast<UCHAR>(length);
}

void MacHalveBssAges(AdapterContext* Adapter) {
  for (ULONG i = 0; i < Adapter->AgedBssListCount; ++i) Adapter->AgedBssAge[i] >>= 1;
}
