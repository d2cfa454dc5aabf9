// The statistics OIDs: each answered from its 64-bit counter, in 8 bytes
// when the buffer holds them and in its low 32 bits when it holds 4 to 7.
// OID_GEN_XMIT_OK and OID_GEN_RCV_OK always tell the 8 bytes needed; the
// others only when fewer than 4 bytes are given. The receive error and
// the 802.3 collision, deferral, overrun, underrun, heartbeat and carrier
// events are counted by no path and read 0, as does the transmit queue.
// The carrier-sense tuning values of the diagnostics OIDs are answered
// the same way.
#include "driver/miniport/oid/oid_statistics.h"

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/oid/oid_dispatch.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/oid/vendor_diagnostics_oids.h"
#include "platform/kernel/ndis/ndis_oids.h"

// Maps the OID to its counter without resetting anything. The value is zeroed before the switch,
// so OIDs that are known but not counted need only break, and an unknown one leaves 0 behind as
// well.
NDIS_STATUS MpQueryStatisticsCounter(AdapterContext* Adapter, NDIS_OID Oid, ULONGLONG* Counter) {
  const TxCompletionState& tx = Adapter->TxCompletion;
  *Counter = 0;
  switch (Oid) {
    case OID_GEN_XMIT_OK: *Counter = tx.Frames; break;
    case OID_GEN_XMIT_ERROR: *Counter = tx.ErrorFrames; break;
    case OID_GEN_DIRECTED_BYTES_XMIT: *Counter = tx.DirectedBytes; break;
    case OID_GEN_DIRECTED_FRAMES_XMIT: *Counter = tx.DirectedFrames; break;
    case OID_GEN_MULTICAST_BYTES_XMIT: *Counter = tx.MulticastBytes; break;
    case OID_GEN_MULTICAST_FRAMES_XMIT: *Counter = tx.MulticastFrames; break;
    case OID_GEN_BROADCAST_BYTES_XMIT: *Counter = tx.BroadcastBytes; break;
    case OID_GEN_BROADCAST_FRAMES_XMIT: *Counter = tx.BroadcastFrames; break;
    // Receive counters are fetched through MpReceiveStatistic, while the transmit ones are read
    // directly from TxCompletion.
    case OID_GEN_RCV_OK: *Counter = MpReceiveStatistic(Adapter, RxStatistic::FramesOk); break;
    case OID_GEN_RCV_NO_BUFFER: *Counter = MpReceiveStatistic(Adapter, RxStatistic::NoBuffer); break;
    case OID_GEN_RCV_CRC_ERROR: *Counter = MpReceiveStatistic(Adapter, RxStatistic::CrcErrors); break;
    case OID_GEN_DIRECTED_BYTES_RCV:
      *Counter = MpReceiveStatistic(Adapter, RxStatistic::DirectedBytes);
      break;
    case OID_GEN_DIRECTED_FRAMES_RCV:
      *Counter = MpReceiveStatistic(Adapter, RxStatistic::DirectedFrames);
      break;
    case OID_GEN_MULTICAST_BYTES_RCV:
      *Counter = MpReceiveStatistic(Adapter, RxStatistic::MulticastBytes);
      break;
    case OID_GEN_MULTICAST_FRAMES_RCV:
      *Counter = MpReceiveStatistic(Adapter, RxStatistic::MulticastFrames);
      break;
    case OID_GEN_BROADCAST_BYTES_RCV:
      *Counter = MpReceiveStatistic(Adapter, RxStatistic::BroadcastBytes);
      break;
    case OID_GEN_BROADCAST_FRAMES_RCV:
      *Counter = MpReceiveStatistic(Adapter, RxStatistic::BroadcastFrames);
      break;
    // Only the low three bits are reported: a threshold of 0x0D reads as 5.
    case OID_ZX_DIAG_STAT_0: *Counter = Adapter->DcstThreshold & 0x7; break;
    case OID_ZX_DIAG_STAT_1: *Counter = Adapter->DcstLastSum; break;
    case OID_ZX_DIAG_STAT_2: *Counter = Adapter->DCST_UpgradeThreshold; break;
    case OID_ZX_DIAG_STAT_3: *Counter = Adapter->DCST_FallbackThreshold; break;
    case OID_ZX_DIAG_STAT_4: *Counter = Adapter->DCST_UpgradeEvaluateTimes; break;
    case OID_ZX_DIAG_STAT_5: *Counter = Adapter->DCST_FallbackEvaluateTimes; break;
    // Reads the evaluation period; a set of the same OID in the vendor configuration cases stores
    // bRateAdaptive instead.
    case OID_ZX_RATE_ADAPTIVE: *Counter = Adapter->DCST_EvaluatePeriod; break;
    // These must stay listed although they only read 0: without a case they would fall to the
    // default and be reported as not supported.
    case OID_GEN_RCV_ERROR:
    case OID_GEN_TRANSMIT_QUEUE_LENGTH:
    case OID_ZX_DIAG_STAT_6:
    case OID_802_3_RCV_ERROR_ALIGNMENT:
    case OID_802_3_XMIT_ONE_COLLISION:
    case OID_802_3_XMIT_MORE_COLLISIONS:
    case OID_802_3_XMIT_DEFERRED:
    case OID_802_3_XMIT_MAX_COLLISIONS:
    case OID_802_3_RCV_OVERRUN:
    case OID_802_3_XMIT_UNDERRUN:
    case OID_802_3_XMIT_LATE_COLLISIONS:
    case OID_802_3_XMIT_HEARTBEAT_FAILURE:
    case OID_802_3_XMIT_TIMES_CRS_LOST:
      break;
    default:
      return NDIS_STATUS_NOT_SUPPORTED;
  }
  return NDIS_STATUS_SUCCESS;
}

// Fetches the full counter first and then fits it to the caller's buffer, so every OID accepted by
// MpQueryStatisticsCounter gets the same length handling.
BOOLEAN MpQueryStatisticsOid(AdapterContext* Adapter, OidQuery* Query) {
  ULONGLONG counter = 0;
  // The only failure is an OID that is no statistic, so FALSE is returned before Query is changed.
  if (MpQueryStatisticsCounter(Adapter, Query->Oid, &counter) != NDIS_STATUS_SUCCESS) return FALSE;
  // The value is written straight into the caller's buffer below, so no later copy is asked for.
  Query->CopyOut = FALSE;
  const ULONG length = Query->InformationBufferLength;
  // The size told is 8 even though 4 bytes would be accepted, so a caller that follows it gets the
  // whole counter.
  if (Query->Oid == OID_GEN_XMIT_OK || Query->Oid == OID_GEN_RCV_OK || length < sizeof(ULONG))
    *Query->BytesNeeded = sizeof(ULONGLONG);
  if (Query->InformationBuffer == nullptr || length < sizeof(ULONG)) {
    Query->Status = NDIS_STATUS_BUFFER_TOO_SHORT;
    // Still TRUE: the OID belongs here, and the failure is carried by Status.
    return TRUE;
  }
  if (length >= sizeof(ULONGLONG)) {
    // Copied bytewise because the caller's buffer need not be aligned for a 64-bit store.
    NdisMoveMemory(Query->InformationBuffer, &counter, sizeof counter);
    *Query->BytesWritten = sizeof counter;
  } else {
    // The upper half is dropped, so the value wraps at 2^32: a counter of 0x100000005 reads as 5.
    // With a 6-byte buffer four bytes are written and the last two stay untouched.
    const ULONG low = static_cast<ULONG>(counter);
    NdisMoveMemory(Query->InformationBuffer, &low, sizeof low);
    *Query->BytesWritten = sizeof low;
  }
  return TRUE;
}
