// What the interrupt handling calls in the rest of the driver: the
// receive-ring scan for probe requests (probe_answer.cpp), the radio
// layer's beacon, turbo-TSF and radar steps, the 802.11h measurement, and
// the core's transmit completion (the receive ring walk is in rx_ring.h).
// Each owner's header takes its declaration over when its code lands.
#pragma once

#include "driver/hal/channel/radar_detector.h"
#include "driver/hal/tx/tx_control.h"
#include "driver/mac/dot11h/dot11h.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// From the deferred handler on receive status bits, AdapterLock held,
// before the ring walk: answers the time-critical frames of the receive
// ring (probe requests); a frame whose first byte is 0xE4 restarts
// reception (probe_answer.cpp).
void MacIsrScanReceiveRing(AdapterContext* Adapter);
// The deferred handler's steps; AdapterLock held by the caller.
void HalAdjustTurboTsf(AdapterContext* Adapter, USHORT InterruptStatus);
// HalStampBeaconSequence: driver/hal/tx/tx_control.h; MacBeaconInterrupt
// (status 0x2000): driver/mac/mgmt/beacon.h.
// The radar sample is the radio layer's (driver/hal/channel/radar_detector.h).
// The 802.11h measurement (MacIsMeasurementActive,
// MacStartMeasurementTimer) is driver/mac/dot11h/dot11h.h's.
void MpCompleteTransmits(AdapterContext* Adapter);
// Complete every waiting packet and every packet still on the transmit
// rings; release AdapterLock around each completion.
void MpFlushWaitingSends(AdapterContext* Adapter);
void MpFlushTxRings(AdapterContext* Adapter);
