// What the transmit completion shares with the ring set-up: giving a
// completed Tcb back to its ring (with its coalesce buffer or its map
// registers, and the send completion of its packet), and the transmit
// counters a completed descriptor adds to.
#pragma once

#include "driver/miniport/tx/tx_control_block.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Transmit counters (64-bit), and the mark the power-save logic reads.
struct TxCompletionState {
  ULONGLONG DirectedFrames;
  ULONGLONG DirectedBytes;
  ULONGLONG MulticastFrames;
  ULONGLONG MulticastBytes;
  ULONGLONG BroadcastFrames;
  ULONGLONG BroadcastBytes;
  ULONGLONG Frames;
  ULONGLONG Bytes;
  ULONGLONG ErrorFrames;
  ULONGLONG ErrorBytes;
  UCHAR TransmitCompleted;  // set by every completion; cleared by its reader
};

// Gives the Tcb back: its coalesce buffer to the free list, or the
// mappings of its packet's buffers; the ring's next-to-complete Tcb moves
// on. Its packet (if any) is completed with success, AdapterLock released
// around the call. Caller holds AdapterLock.
void MpCompleteTcb(AdapterContext* Adapter, Tcb* Completed);

// Counts a completed frame by the descriptor's success bit: the frame and
// its bytes by destination kind and in the totals, or as an error.
void MpCountTxCompletion(AdapterContext* Adapter, const TxDescriptor* Descriptor,
                         const Tcb* Completed);
