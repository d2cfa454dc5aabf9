// What the interrupt handling calls in the rest of the driver: the MAC
// management's receive-ring scan in the ISR, the radio layer's beacon,
// turbo-TSF and radar steps, the 802.11h measurement, and the core's
// transmit completion (the receive ring walk is in rx_ring.h). Each owner's header takes its
// declaration over when its code lands (until then
// interrupt_seams_interim.cpp gives each an empty body).
#pragma once

#include "driver/hal/radar_detector.h"
#include "platform/kernel/ndis_types.h"

struct AdapterContext;

// Device level, from MpIsr on receive status bits: answers time-critical
// frames of the receive ring.
void MacIsrScanReceiveRing(AdapterContext* Adapter);
// The deferred handler's steps; AdapterLock held by the caller.
void HalAdjustTurboTsf(AdapterContext* Adapter, USHORT InterruptStatus);
void HalStampBeaconSequence(AdapterContext* Adapter);
// The radar sample is the radio layer's (driver/hal/radar_detector.h).
// TRUE while an 802.11h measurement is active.
BOOLEAN MacIsMeasurementActive(AdapterContext* Adapter);
void MacStartMeasurementTimer(AdapterContext* Adapter);
void MpCompleteTransmits(AdapterContext* Adapter);
// Complete every waiting packet and every packet still on the transmit
// rings; release AdapterLock around each completion.
void MpFlushWaitingSends(AdapterContext* Adapter);
void MpFlushTxRings(AdapterContext* Adapter);
