// TKIP MIC failures: the report to NDIS, the 60-second window of each key
// kind with its timer, the countermeasures a second failure arms, and the
// BSSIDs refused for 60 seconds after them. Callers hold AdapterLock.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

inline constexpr ULONG kMicFailureGroup = 0;
inline constexpr ULONG kMicFailurePairwise = 1;
// The flags of the NDIS 802.11 authentication request for each kind.
inline constexpr ULONG kAuthRequestPairwiseError = 0x06;
inline constexpr ULONG kAuthRequestGroupError = 0x0E;
inline constexpr UINT kMicFailureWindowMs = 60000;

// A MIC failure of Kind (pairwise or group; other values are ignored).
// AdapterLock, held by the caller, is let go around the NDIS indication.
void SecReportMicFailure(AdapterContext* Adapter, ULONG Kind);
// After the station's MIC-failure report frame has left (its transmit
// completion): with LinkUp a disassociation with reason 14 to the access
// point and the keys cleared; in an IBSS the network left; then the media
// disconnect with the event "Receive MIC error packet". Nothing without a
// link.
void SecCountermeasureDisassociate(AdapterContext* Adapter);
// Records BSSID as blocked (nothing when all entries are in use).
void SecBlockBssid(AdapterContext* Adapter, const UCHAR* Bssid);
// TRUE while BSSID is blocked; an entry past its 60 seconds is freed.
BOOLEAN SecIsBssidBlocked(AdapterContext* Adapter, const UCHAR* Bssid);
