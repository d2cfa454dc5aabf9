// What the diagnostics OID cases (oid_vendor_diagnostics.cpp) keep in
// AdapterContext: the raw register selection and the identification value.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct DiagnosticsOidState {
  ULONG RegisterAccessKind;
  UCHAR RegisterAccessNumber;
  ULONG IdentValue;  // 0 at start
};
