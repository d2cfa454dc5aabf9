// What the PnP OID cases (oid_pnp.cpp) offer beyond their family.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Notes the target IPv4 address of an ARP-request wake-up pattern as the
// host's address. `Length` bytes of record are readable; a record whose
// mask or pattern lies outside them is not looked at. TRUE when it noted
// an address.
BOOLEAN MpNoteArpWakePattern(AdapterContext* Adapter, const UCHAR* Pattern, ULONG Length);
