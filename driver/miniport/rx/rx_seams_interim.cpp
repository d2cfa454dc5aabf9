// Interim bodies of the receive path's calls whose owners have not defined
// them yet. A line goes when its owner's code defines the function. The
// interim MAC keeps no station table.
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/rx/rx_seams.h"

void MacSetStationPowerSave(AdapterContext*, const UCHAR*, BOOLEAN) {}
void MpReleaseBufferedFrames(AdapterContext*, const UCHAR*, ULONG) {}
BOOLEAN MacFindStation(AdapterContext*, const UCHAR*) { return FALSE; }
void MacTouchStation(AdapterContext*, const UCHAR*) {}
void MacApAddStation(AdapterContext*, const UCHAR*, ULONG) {}
BOOLEAN MacIsStationAssociated(AdapterContext*, const UCHAR*) { return FALSE; }
BOOLEAN MacAnyStationAssociated(AdapterContext*) { return FALSE; }
ULONG MacApStationFrameClass(AdapterContext*, const UCHAR*, ULONG* State) {
  *State = 0;
  return 0;
}
void MacApRelayFrame(AdapterContext*, Rfd*) {}
