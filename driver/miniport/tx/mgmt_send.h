// Management and control frames on the normal transmit ring: the frame
// buffer writers the frame builders use, the send of a built frame (at
// once, or after the frames waiting on the management pending queue), the
// send of the prepared probe response, and the completion's drain of the
// pending queue.
//
// Every change of the normal ring's bookkeeping (next Tcb, next
// descriptor, free-descriptor count) and of the pending queue is made
// under TxLock, by the senders and by the completion alike; TxLock is
// taken after AdapterLock when both are held.
#pragma once

#include "driver/miniport/core/frame_buffers.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Frame-control bytes and flags the management path reads.
inline constexpr UCHAR kFrameControlData = 0x08;
inline constexpr UCHAR kFrameControlPsPoll = 0xA4;
inline constexpr UCHAR kFrameFlagProtected = 0x40;
// Bytes of the 24-byte header the management path writes into.
inline constexpr UINT kMgmtHeaderBytes = 24;
inline constexpr UINT kMgmtDurationOffset = 2;
inline constexpr UINT kMgmtAddress1Offset = 4;
inline constexpr UINT kMgmtSequenceOffset = 22;

// The frames waiting for room on the normal ring, linked through their
// PendingNext fields; first in, first out.
struct MgmtPendingQueue {
  MgmtFrameBuffer* Head;
  MgmtFrameBuffer* Tail;
};

// Copies N bytes behind the buffer's current length and adds N to it;
// nothing when either pointer is null.
void MpAppendToBuffer(FrameBuffer* Buffer, const void* Source, ULONG N);
// Copies N bytes to the buffer's start and sets its length to N; nothing
// when either pointer is null.
void MpCopyToBuffer(FrameBuffer* Buffer, const void* Source, ULONG N);

// Sends the management or control frame built in Buffer (its View holds
// the 802.11 frame without FCS) on the normal ring, at the management
// rate, or at the data rate when UseDataRate is set or an access point
// sends a data frame. The frame gets the next sequence number (on chips
// the driver numbers), its Duration field (0 for a group address, the AID
// of a PS-Poll kept, else SIFS + ACK time) and, for a Protected frame under
// WEP, the software encryption. The call takes the buffer over in every
// case: sent (returned to the free list when its frame completes), queued
// behind earlier frames or while the ring is full (sent by the transmit
// completion in order), or returned at once when the radio is off, the RF
// is off or the channel is blocked. Returns TRUE. Any IRQL up to dispatch;
// the caller may hold AdapterLock; it must not hold TxLock.
BOOLEAN MpSendManagementFrame(AdapterContext* Adapter, MgmtFrameBuffer* Buffer,
                              BOOLEAN UseDataRate = FALSE);

// Sends the prepared probe response (ProbeResponseBlock, its length in
// TxPath.PreparedFrameLength) when the normal ring has room and no frame
// waits; otherwise nothing is sent. Returns TRUE. Takes TxLock, so it is
// called at dispatch level or below (the caller must not hold TxLock).
BOOLEAN MpSendPreparedFrame(AdapterContext* Adapter);

// The transmit completion's step for the waiting frames: sends them in
// order while the normal ring has room. Caller holds AdapterLock, not
// TxLock.
void MpSendWaitingMgmtFrames(AdapterContext* Adapter);

// The coalesce pool's free list is shared by the data path (AdapterLock)
// and the management path (TxLock): it is changed under TxLock only.
// Take: null when none is free. The Locked forms expect TxLock held.
MgmtFrameBuffer* MpTakeFrameBuffer(AdapterContext* Adapter);
void MpReturnFrameBuffer(AdapterContext* Adapter, MgmtFrameBuffer* Buffer);
void MpReturnFrameBufferLocked(AdapterContext* Adapter, MgmtFrameBuffer* Buffer);
