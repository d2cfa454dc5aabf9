// The library's one path to the driver: SdkRequestOid hands a query or set
// to the 802.1X SDK on the port the driver session attached (NT family),
// or to the packet VxD the session's adapter is bound with (9x family,
// where there is no SDK port); the two
// forwarders of the raw exports to the session's adapter; a pause that
// flushes the C streams.
#pragma once

#include <cstdint>

#include "adapterlib/sdk/sdk_glue.h"

namespace tamsolib {

// The record handed to acPortNdisRequest (the SDK's acNdisRequest).
using SdkNdisRequest = acNdisRequest;

// Without an open session: 0, nothing sent. Otherwise the length as given,
// whatever the SDK or the driver answered. A query is sent a second time
// when the first fails (bytes the driver did not write keep the caller's
// values); a set once. The session stays open while the request runs.
uint32_t SdkRequestOid(uint8_t set, uint32_t oid, void* buffer, uint32_t length);

// The body of ZX_CustomRequest: the session's adapter's CustomRequest;
// 1 whatever it reports (0 without a session).
int ForwardCustomRequest(uint32_t code, void* buffer, uint32_t* length);
// The body of ZX_GetNicGuid: the session adapter's port entry, or null.
const SdkPortListEntry* ForwardGetPortEntry();

void SleepAndFlush(uint32_t milliseconds);

}  // namespace tamsolib
