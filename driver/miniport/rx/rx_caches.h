// The receive caches: the duplicate cache and the reassembly table, made
// ready when the adapter starts and released at halt (and after a failed
// start).
#pragma once

struct AdapterContext;

void MpAllocateRxCaches(AdapterContext* Adapter);
// Gives back the frames a reassembly still holds; takes AdapterLock.
void MpFreeRxCaches(AdapterContext* Adapter);
