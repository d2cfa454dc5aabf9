// Per-frame security: the key of a frame on transmit and receive, the IV or
// extended IV, the TKIP Michael MIC of an MSDU, software encryption of the
// fragments where the key table does not encrypt, software decryption and
// the MIC checks of received frames, and the receive replay check. Callers
// hold AdapterLock (the send path also TxLock).
#pragma once

#include "driver/miniport/core/frame_buffers.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;
struct Rfd;
struct Tcb;

// The key index a data frame to Destination is sent under; 2 when no usable
// key exists (*Unprotected, when given, is then set).
ULONG SecSelectTxKeyIndex(AdapterContext* Adapter, const UCHAR* Destination,
                          BOOLEAN* Unprotected = nullptr);
// The key index a received frame to Address1 with the IV's key id is
// decrypted under; 0xFFFFFFFF when none is usable.
ULONG SecSelectRxKeyIndex(AdapterContext* Adapter, const UCHAR* Address1, ULONG KeyId);

// The IV (4 bytes) or extended IV (8 bytes) of one fragment that the chip
// encrypts, written at Iv from the pairwise cipher's counter (which grows).
void SecInsertIv(AdapterContext* Adapter, PUCHAR Iv);

// How the protected path lays a packet out in the coalesce buffer: each
// fragment's slot is HeaderBytes (the 24-byte header and the IV) then its
// payload, then the trailer when the driver encrypts.
struct SecTxLayout {
  const UCHAR* Header;     // fragment 0's header with room for the IV
  UINT HeaderBytes;        // 24 + IV length
  const UCHAR* Llc;        // the LLC/SNAP header before the packet's data, or null
  UINT LlcBytes;
  PNDIS_PACKET Packet;
  UINT Skip;               // bytes of the packet before its data
  UINT DataBytes;          // the packet's data after Skip
  const UCHAR* Destination;  // the MSDU's destination and source (the Michael MIC's)
  const UCHAR* Source;
  UINT FragmentCount;
  UINT FragmentPayload;    // payload bytes of each fragment but the last
  BOOLEAN Software;        // the driver encrypts (else the chip does, after the IV)
};

// The MSDU body (LLC/SNAP header and the packet's data) into the staging
// area, with the TKIP Michael MIC appended under TKIP; the MIC-failure
// report check marks T; then the fragments laid out in Buffer, each with
// its header and IV and, on the software path, encrypted with its trailer.
// Returns the bytes of Buffer used, 0 when the packet does not fit or no
// usable key exists (nothing is sent then). T is null for a frame the
// access point relays (not the station's own: no report check).
ULONG SecCoalesceWithMic(AdapterContext* Adapter, Tcb* T, MgmtFrameBuffer* Buffer,
                         const SecTxLayout* Layout);
// The TKIP Michael MIC of an MSDU sent from the packet's own buffers (the
// chip encrypts it): over destination, source, priority 0 with three
// reserved bytes, the LLC/SNAP header and the packet's data after Skip,
// read in place; the 8 bytes go to Mic. The MIC-failure report check
// marks T as on the copying path. FALSE when no usable key exists or the
// packet is shorter than the layout says (nothing is sent then).
BOOLEAN SecComputeTxMichael(AdapterContext* Adapter, Tcb* T, const SecTxLayout* Layout, PUCHAR Mic);
// The MSDU body bytes the protected path sends for DataBytes of the
// packet's data (the MIC included).
UINT SecMsduBytes(const AdapterContext* Adapter, UINT LlcBytes, UINT DataBytes);

// Encrypts the Protected management frame in Buffer in place (IV after
// the header, with software Michael the MIC behind the body, the ICV last,
// the length grown by them): WEP under the default key with pairwise code
// 0 or 5 (CKIP's, whose Michael this is not), else the adapter-wide key.
// TRUE when it did; FALSE leaves the frame as it was.
BOOLEAN SecEncryptMgmtFrame(AdapterContext* Adapter, MgmtFrameBuffer* Buffer);

// Software decryption of a TKIP, CCMP, WEP-with-Michael or CKIP frame (the
// key permutation under the CKIP key of its key id): Length bytes of Frame
// (header, IV, body, trailer) are decrypted into Out (header, IV and
// trailer copied); FALSE when it fails.
BOOLEAN SecSoftwareDecrypt(AdapterContext* Adapter, ULONG Cipher, const UCHAR* Frame, ULONG Length,
                           UCHAR* Out);
// The software MIC checks of the reassembled frame (trailer removed): TRUE
// when the MIC verifies; its bytes are then taken off the frame.
BOOLEAN SecVerifyStaticMichael(AdapterContext* Adapter, Rfd* Frame);
BOOLEAN SecVerifyTkipMichael(AdapterContext* Adapter, Rfd* Frame);
// The CKIP MIC of a reassembled code-5 MSDU (header, IV, body from the CKIP
// SNAP header), under the key of the IV's key id; TRUE when it verifies and
// its MIC sequence number is above the last accepted under the key (a
// replay is dropped and counted, a wrong MIC counted as a MIC failure),
// and always while the CKIP MIC is switched off.
BOOLEAN SecVerifyCkipMic(AdapterContext* Adapter, Rfd* Frame);

// The receive replay check of a protected TKIP or CCMP data frame (header,
// the QoS control field of a QoS data frame, and IV at Frame): Fresh is
// TRUE when its TSC or PN is above the last accepted one of its key and
// priority (the TID; one more for frames without QoS control; other
// ciphers are always fresh);
// Accept records a fresh one, or counts a replay and gives FALSE.
BOOLEAN SecRxCounterFresh(AdapterContext* Adapter, const UCHAR* Frame);
BOOLEAN SecRxCounterAccept(AdapterContext* Adapter, const UCHAR* Frame);
// Forgets the receive counters of one key index (a new key).
void SecResetRxCounters(AdapterContext* Adapter, ULONG KeyIndex);
// Starts the receive counters of one key index, every priority, at the
// key's receive sequence counter: a frame must count above it.
void SecSeedRxCounters(AdapterContext* Adapter, ULONG KeyIndex, ULONGLONG Counter);
