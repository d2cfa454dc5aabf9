// What the receive path calls in the rest of the driver: the MAC's rate,
// peer, power-save, management and access-point steps, the security
// layer's receive cipher, key selection, software decryption and MIC
// checks, and the management send, gathered from their owners' headers.
#pragma once

#include "driver/hal/rate/protection.h"
#include "driver/mac/node/ap_mode.h"
#include "driver/mac/link/power_save.h"
#include "driver/mac/node/station_table.h"
#include "driver/mac/security/security_element.h"
#include "driver/mac/security/security_frame.h"
#include "driver/miniport/tx/mgmt_send.h"
#include "driver/miniport/tx/tx_path.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;
struct Rfd;

// MAC layer. AdapterLock is held by the caller for every call.
void MacUpdateRateSignalAverage(AdapterContext* Adapter, Rfd* Frame);
void MacCountActivePeer(AdapterContext* Adapter, Rfd* Frame);
// Station power save (MacTrackPeerPowerSave, MacSendPsPoll) is
// driver/mac/link/power_save.h; the send path's release of the packets held for
// a peer that dozed is driver/miniport/tx/tx_path.h.
// Mode 0 handles the frame; 1 and 2 report a class violation (state 0, or
// authenticated/associated).
void MacReceiveMgmtFrame(AdapterContext* Adapter, Rfd* Frame, ULONG Mode);
// The access point's and the IBSS's station table (lookup, power save,
// frame class) and the relay are driver/mac/node/station_table.h and ap_mode.h.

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
// security layer's (driver/mac/security/security_element.h, security_frame.h).
// TRUE while a band switch runs.
BOOLEAN HalBandSwitchRunning(AdapterContext* Adapter);

// Management send: a free management frame buffer (null when none); its
// send is MpSendManagementFrame (driver/miniport/tx/mgmt_send.h).
struct CoalesceBuffer;
CoalesceBuffer* MacAllocMgmtFrame(AdapterContext* Adapter);
