// The adapter's reference count (OutstandingRefs): taking and dropping a
// reference with the events a drop sets, and the halt-side steps that drop
// the adapter's own reference and wait for the count to reach 0.
#pragma once

struct AdapterContext;

// Interlocked increment of OutstandingRefs.
void MpReferenceAdapter(AdapterContext* Adapter);
// Interlocked decrement. The drop to 0 sets RefsDrainedEvent (and touches
// the record no further: the halt may free it at once); a drop to 1 while
// ResetActive is set sets ResetDrainEvent.
void MpDereferenceAdapter(AdapterContext* Adapter);

// Halt: drops the adapter's own reference (the one MpAllocateAdapter
// gave). Then waits, at passive level in slices of 2,000 ms, until
// RefsDrainedEvent says the count reached 0: every indicated packet is back
// and every reference-holding callback and queued work item has finished.
void MpDropAdapterReference(AdapterContext* Adapter);
void MpWaitForReferences(AdapterContext* Adapter);
