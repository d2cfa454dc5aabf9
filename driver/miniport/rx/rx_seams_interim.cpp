// Interim bodies of the receive path's calls whose owners have not defined
// them yet. A line goes when its owner's code defines the function. The
// interim security layer takes WEP for a protected frame while WEP is
// configured (DataEncAlg 2 or 3) and no cipher otherwise, decrypts
// nothing in software and verifies no MIC; the interim MAC keeps no
// station table.
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/rx/rx_seams.h"

void MacUpdateRateSignalAverage(AdapterContext*, Rfd*) {}
void MacCountActivePeer(AdapterContext*, Rfd*) {}
void MacTrackPeerPowerSave(AdapterContext*, const UCHAR*, BOOLEAN) {}
void MacSetStationPowerSave(AdapterContext*, const UCHAR*, BOOLEAN) {}
void MacSendPsPoll(AdapterContext*) {}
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
void HalCountStationRxRate(AdapterContext*, Rfd*) {}
ULONG SecGetRxCipher(AdapterContext* Adapter, const UCHAR*) {
  return Adapter->DataEncAlg == 2 || Adapter->DataEncAlg == 3 ? kRxCipherWep : kRxCipherNone;
}
ULONG SecSelectRxKeyIndex(AdapterContext*, const UCHAR*, ULONG) { return 0xFFFFFFFF; }
BOOLEAN SecSoftwareDecrypt(AdapterContext*, ULONG, const UCHAR*, ULONG, UCHAR*) { return FALSE; }
BOOLEAN SecVerifyStaticMichael(AdapterContext*, Rfd*) { return FALSE; }
BOOLEAN SecVerifyTkipMichael(AdapterContext*, Rfd*) { return FALSE; }
BOOLEAN SecVerifyCkipMic(AdapterContext*, Rfd*) { return FALSE; }
BOOLEAN HalBandSwitchRunning(AdapterContext*) { return FALSE; }
