// The receive filter the driver programs into the chip: the NDIS packet
// filter turned into the RX configuration bits, and the multicast list
// turned into the 64-bit hash of I/O 0x08 and 0x0C.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// The packet-filter bits the driver supports: directed, multicast,
// all-multicast, broadcast and promiscuous.
inline constexpr ULONG kSupportedPacketFilterBits = 0x2F;
// Always in the hash, whatever the list holds.
inline constexpr UCHAR kAlwaysInHashAddress[6] = {0x01, 0x40, 0x96, 0x00, 0x00, 0x00};

// Stores the filter and programs the hash registers and the RX
// configuration from it. Caller holds AdapterLock. Always success.
NDIS_STATUS MpSetPacketFilter(AdapterContext* Adapter, ULONG Filter);
// Builds the hash image of the multicast list (and the always-included
// address) and writes it to the chip; all ones in access-point mode.
// Caller holds AdapterLock. Always success.
NDIS_STATUS MpProgramMulticastFilter(AdapterContext* Adapter);

// The CRC register after `Length` bytes (polynomial 0x04C11DB7, preset all
// ones, each byte least significant bit first, no final inversion), its top
// eight bits only.
ULONG MpEthernetCrc32(const UCHAR* Data, ULONG Length);
// The hash image bit of a group address: the top six bits of its CRC.
void MpMulticastHashBit(const UCHAR* Address, UCHAR* ByteIndex, UCHAR* BitMask);
