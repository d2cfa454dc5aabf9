// The supported-OID list (oid_supported_list.cpp), answered whole.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

inline constexpr ULONG kSupportedOidCount = 89;
extern const NDIS_OID kSupportedOids[kSupportedOidCount];
