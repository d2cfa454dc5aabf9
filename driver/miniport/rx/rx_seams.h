// What the receive path calls in the rest of the driver: the MAC's rate,
// peer, power-save, management and access-point steps, the security
// layer's receive cipher, key selection, software decryption and MIC
// checks, and the management send. Each owner's header takes its
// declaration over when its code lands (until then rx_seams_interim.cpp
// gives each a body that does nothing the receive path relies on).
#pragma once

#include "driver/hal/protection.h"
#include "driver/mac/power_save.h"
#include "driver/mac/security_element.h"
#include "driver/mac/security_frame.h"
#include "driver/miniport/tx/mgmt_send.h"
#include "platform/kernel/ndis_types.h"

struct AdapterContext;
struct Rfd;

// MAC layer. AdapterLock is held by the caller for every call.
void MacUpdateRateSignalAverage(AdapterContext* Adapter, Rfd* Frame);
void MacCountActivePeer(AdapterContext* Adapter, Rfd* Frame);
void MacSetStationPowerSave(AdapterContext* Adapter, const UCHAR* Address, BOOLEAN PowerManagement);
// Station power save (MacTrackPeerPowerSave, MacSendPsPoll) is
// driver/mac/power_save.h. The send path: the packets held for a peer
// that dozed go out now that it is awake.
void MpReleaseBufferedFrames(AdapterContext* Adapter, const UCHAR* Address, ULONG Length);
// Mode 0 handles the frame; 1 and 2 report a class violation (state 0, or
// authenticated/associated).
void MacReceiveMgmtFrame(AdapterContext* Adapter, Rfd* Frame, ULONG Mode);
// Access point and IBSS station table.
BOOLEAN MacFindStation(AdapterContext* Adapter, const UCHAR* Address);
void MacTouchStation(AdapterContext* Adapter, const UCHAR* Address);
void MacApAddStation(AdapterContext* Adapter, const UCHAR* Address, ULONG Value);
BOOLEAN MacIsStationAssociated(AdapterContext* Adapter, const UCHAR* Address);
BOOLEAN MacAnyStationAssociated(AdapterContext* Adapter);
// The class of a station's frames in AP mode (0 unknown, 1 authenticated
// only, 2 associated, 3 may send data) and its state (0, 1 or 2).
ULONG MacApStationFrameClass(AdapterContext* Adapter, const UCHAR* Address, ULONG* State);
// Relays an Ethernet frame (the Rfd's view) to the wireless side.
void MacApRelayFrame(AdapterContext* Adapter, Rfd* Frame);

// Security layer. Cipher codes.
inline constexpr ULONG kRxCipherWep = 0;
inline constexpr ULONG kRxCipherWepMichael = 1;
inline constexpr ULONG kRxCipherTkip = 2;
inline constexpr ULONG kRxCipherOcb = 3;
inline constexpr ULONG kRxCipherCcmp = 4;
inline constexpr ULONG kRxCipherCkip = 5;
inline constexpr ULONG kRxCipherNone = 6;
// The cipher of a received frame (SecGetRxCipher), key selection, software
// decryption, the Michael and CKIP MIC checks and the replay check are the
// security layer's (driver/mac/security_element.h, security_frame.h).
// TRUE while a band switch runs.
BOOLEAN HalBandSwitchRunning(AdapterContext* Adapter);

// Management send: a free management frame buffer (null when none); its
// send is MpSendManagementFrame (driver/miniport/tx/mgmt_send.h).
struct CoalesceBuffer;
CoalesceBuffer* MacAllocMgmtFrame(AdapterContext* Adapter);
