// TX power: the CCK and OFDM gain indices per RF chip type with their
// baseband filters, the channel's power from the EEPROM tables, the
// signal-dependent reduction and the rate-dependent offsets.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

void HalSetCckTxPower(AdapterContext* Adapter, UCHAR Index);
void HalSetOfdmTxPower(AdapterContext* Adapter, UCHAR Index);
// The channel's CCK and OFDM power (with tracking on the dual-band chip:
// the channel's bytes become the tracking targets).
void HalApplyChannelTxPower(AdapterContext* Adapter, UCHAR Channel);
// The home channel's power with the offsets (only with RateDependentTxPower).
void HalApplyRateTxPower(AdapterContext* Adapter, UCHAR CckOffset, UCHAR OfdmOffset);
// The offsets of the rate (500 kb/s units, bit 7 ignored), applied.
void HalSetRateTxPower(AdapterContext* Adapter, UCHAR Rate);
// Offsets cleared and applied; on the MAX2825 the CCK filter is loaded
// first, once (on every media-state indication).
void HalResetRateTxPower(AdapterContext* Adapter);
// The power without offsets (before a scan).
void HalApplyBaseTxPower(AdapterContext* Adapter);
// The stored offsets again (after a scan), unless suspended.
void HalReapplyRateTxPower(AdapterContext* Adapter);
