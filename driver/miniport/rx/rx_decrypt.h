// Software decryption of received frames into a spare Rfd.
#pragma once

#include "driver/miniport/rx/rx_ring.h"

// TRUE when the frame is to be decrypted by the driver.
bool MpNeedsSoftwareDecryption(const AdapterContext* Adapter, const Rfd* Frame);
// Decrypts Received into a spare Rfd taken from the free list and gives
// Received back. Returns the spare (its descriptor copy shows an ICV error
// when the decryption failed), or null when no spare was free (Received
// is given back, the frame dropped). Caller holds AdapterLock.
Rfd* MpDecryptIntoSpare(AdapterContext* Adapter, Rfd* Received);
