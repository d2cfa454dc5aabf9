// The RF chip's 3-wire serial bus driven through the RF pin registers: the
// select mask and pin-enable rules, the single-edge and dual-edge word
// writes, the read with its turnaround, the block write, and the words of
// the hardware shifter of chip revision 0x00000100.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Bit 10 of the select register, or 0 on RF type 8, on board type 1, and on
// chip revision 0x01000200 with EnableGPIO0.
USHORT HalRfSelectMask(AdapterContext* Adapter);
// RegRfPinsEnable = 0x1FFF on RF type 8, 0x1BFF on types 9 and 11.
void HalRestoreRfPinEnable(AdapterContext* Adapter);

// Word of Bits bits (1-32), sampled on the rising clock edge.
void HalRfSerialWrite(AdapterContext* Adapter, ULONG Word, UINT Bits, BOOLEAN LsbFirst);
// 16-bit word, most significant bit first, sampled on both clock edges.
void HalRfSerialWriteDualEdge(AdapterContext* Adapter, ULONG Word);
// Sends the 5 address bits at the top of AddressWord (at its bottom for
// LsbFirst), turns the data line round and reads DataBits bits (1-32),
// most significant first.
ULONG HalRfSerialRead(AdapterContext* Adapter, ULONG AddressWord, BOOLEAN LsbFirst, UINT DataBits);
// Sends TotalBits bits of Words (WordCount words of BitsPerWord bits,
// 1-32) back to back in one latch frame, two bits per clock period. The
// bits sent stop at the end of the array. The caller sets up the enable
// and select registers.
void HalWriteRfSerialBlock(AdapterContext* Adapter, const ULONG* Words, UINT WordCount,
                           UINT BitsPerWord, UINT TotalBits, BOOLEAN LsbFirst);

// The shifter word of an RF register write (RF type 5's own layout).
ULONG HalHardwareThreeWireWord(AdapterContext* Adapter, ULONG Register, ULONG Value);
ULONG HalGctThreeWireWord(ULONG Register, ULONG Value);
