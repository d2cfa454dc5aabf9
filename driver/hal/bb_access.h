// Baseband (OFDM and CCK block) register access through the 32-bit access
// word at I/O 0x7C, and the two diagnostic tuning values.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Writes the access word with its strobe, again with the strobe cleared,
// and returns the data byte then read.
UCHAR HalWriteBbRegister(AdapterContext* Adapter, ULONG AccessWord);
// Selects the register (strobe cleared) and returns its data byte.
UCHAR HalReadBbRegister(AdapterContext* Adapter, ULONG AccessWord);
// Verified write: value bits 0-7 are the data, bits 24-31 the block byte
// of the first attempt. Up to 5 attempts, each checked by reading back.
void HalWriteBbRegisterVerified(AdapterContext* Adapter, ULONG Register, ULONG Value);
// OFDM register 1 with its low 4 bits replaced by BbRegister1LowBits.
void HalSetBbRegister1LowBits(AdapterContext* Adapter);
// I/O 0x99 with its low 6 bits replaced by Register99LowBits.
void HalSetRegister99LowBits(AdapterContext* Adapter);

// Writes of one block's register and value, for the tables.
struct BbWrite {
  UCHAR Register;
  UCHAR Value;
};
void HalWriteOfdm(AdapterContext* Adapter, UCHAR Register, UCHAR Value);
void HalWriteCck(AdapterContext* Adapter, UCHAR Register, UCHAR Value);
