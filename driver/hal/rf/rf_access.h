// RF register writes and reads: the word each RF chip type takes, sent
// through the hardware shifter on chip revision 0x00000100 and bit-banged
// on every other revision.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

void HalWriteRfRegister(AdapterContext* Adapter, ULONG Register, ULONG Value);
// The register's value (12 bits; 18 on RF type 6); 0 on types without a
// read sequence.
ULONG HalReadRfRegister(AdapterContext* Adapter, ULONG Register);
