// The station power-save group of AdapterContext: whether the access
// point was told the station dozes, the wake-up retry's busy mark and the
// link-activity windows.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

inline constexpr ULONG kLinkActivitySlots = 5;

struct PowerSaveState {
  // A null frame with the Power Management bit went to the access point
  // and no frame without it has gone since: the access point buffers what
  // it has for the station, so the radio may doze.
  UCHAR Announced;
  // MacPowerSaveRetryTimer is inside its wake-up.
  UCHAR RetryBusy;
  // The link-activity check: one slot index shared by two windows of
  // marks (R: the received-frame counter changed, B: the joined BSS's
  // beacon counter changed) and the two counters seen at the last run.
  UCHAR ActivitySlot;
  UCHAR ReceiveWindow[kLinkActivitySlots];
  UCHAR BeaconWindow[kLinkActivitySlots];
  ULONGLONG ReceivedSeen;
  ULONGLONG BeaconsSeen;
  // The roaming logic's weak-link time; the link check restarts it.
  ULONG WeakLinkMs;
};
