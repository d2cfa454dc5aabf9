// MpSetPacketFilter, MpProgramMulticastFilter and the hash they program.
#include "driver/miniport/oid/packet_filter.h"

#include "driver/hal/radio_ports.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/eeprom.h"
#include "driver/miniport/interrupts/interrupts.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace {

// Turns the NDIS packet filter into receive configuration bits and the multicast list into a
// 64-bit hash image, and writes both to the chip. MpSetPacketFilter either opens the whole hash or
// has MpProgramMulticastFilter rebuild it, then writes the address bits. A rebuild sets one bit
// for each listed address, picked from the address's CRC, in Adapter->MulticastHash before the
// registers are written.
constexpr ULONG RegMulticastHash4 = RegMulticastHash0 + 4;
constexpr ULONG kAllGroups = 0xFFFFFFFF;

// RX configuration bits of the address filter.
constexpr ULONG kRxAcceptAll = 0x01;
constexpr ULONG kRxAcceptOwn = 0x02;
constexpr ULONG kRxAcceptMulticast = 0x04;
constexpr ULONG kRxAcceptBroadcast = 0x08;
constexpr ULONG kRxAddressBits = kRxAcceptAll | kRxAcceptOwn | kRxAcceptMulticast | kRxAcceptBroadcast;

constexpr ULONG kCrcPolynomial = 0x04C11DB7;

// Promiscuous sets all four bits. All-multicast shares the multicast bit, and the hash registers
// make the difference. Directed with broadcast gives 0x02 | 0x08 = 0x0A.
ULONG RxAddressBits(ULONG Filter) {
  ULONG bits = 0;
  if (Filter & NDIS_PACKET_TYPE_PROMISCUOUS) bits |= kRxAcceptAll;
  if (Filter & (NDIS_PACKET_TYPE_DIRECTED | NDIS_PACKET_TYPE_PROMISCUOUS)) bits |= kRxAcceptOwn;
  if (Filter & (NDIS_PACKET_TYPE_MULTICAST | NDIS_PACKET_TYPE_ALL_MULTICAST |
                NDIS_PACKET_TYPE_PROMISCUOUS))
    bits |= kRxAcceptMulticast;
  if (Filter & (NDIS_PACKET_TYPE_BROADCAST | NDIS_PACKET_TYPE_PROMISCUOUS)) bits |= kRxAcceptBroadcast;
  return bits;
}

void WriteHashRegisters(AdapterContext* Adapter, ULONG Low, ULONG High) {
  HalWrite32(Adapter, RegMulticastHash0, Low);
  HalWrite32(Adapter, RegMulticastHash4, High);
}

ULONG HashWord(const UCHAR* Bytes) {
  return ULONG{Bytes[0]} | ULONG{Bytes[1]} << 8 | ULONG{Bytes[2]} << 16 | ULONG{Bytes[3]} << 24;
}

void SetHashBit(AdapterContext* Adapter, const UCHAR* Address) {
  UCHAR byteIndex = 0;
  UCHAR bitMask = 0;
  MpMulticastHashBit(Address, &byteIndex, &bitMask);
  Adapter->MulticastHash[byteIndex] |= bitMask;
}

}  // namespace

NDIS_STATUS MpSetPacketFilter(AdapterContext* Adapter, ULONG Filter) {
  Adapter->PacketFilter = Filter;
  if (Filter & (NDIS_PACKET_TYPE_ALL_MULTICAST | NDIS_PACKET_TYPE_PROMISCUOUS)) {
    WriteHashRegisters(Adapter, kAllGroups, kAllGroups);
  } else {
    (void)MpProgramMulticastFilter(Adapter);
  }
  // Only the address bits are replaced. The accept-all bit that the write below may add stays out
  // of RxConfigWord, which holds just what the filter asked for.
  Adapter->RxConfigWord = (Adapter->RxConfigWord & ~kRxAddressBits) | RxAddressBits(Filter);
  // The contention-window control counts other stations' frames.
  HalWrite32(Adapter, RegRxConfig,
             Adapter->RxConfigWord | (Adapter->CWLimit8 == 1 ? kRxAcceptAll : 0));
  return NDIS_STATUS_SUCCESS;
}

NDIS_STATUS MpProgramMulticastFilter(AdapterContext* Adapter) {
  NdisZeroMemory(Adapter->MulticastHash, sizeof Adapter->MulticastHash);
  // The clamp keeps the loop inside MulticastList if the count exceeds its room.
  const ULONG count =
      Adapter->MulticastCount < kMulticastListMax ? Adapter->MulticastCount : kMulticastListMax;
  for (ULONG i = 0; i < count; ++i) SetHashBit(Adapter, Adapter->MulticastList[i]);
  SetHashBit(Adapter, kAlwaysInHashAddress);
  if (Adapter->ActingAsAp) {
    WriteHashRegisters(Adapter, kAllGroups, kAllGroups);
  } else {
    WriteHashRegisters(Adapter, HashWord(Adapter->MulticastHash),
                       HashWord(Adapter->MulticastHash + 4));
  }
  return NDIS_STATUS_SUCCESS;
}

ULONG MpEthernetCrc32(const UCHAR* Data, ULONG Length) {
  ULONG crc = 0xFFFFFFFF;
  for (ULONG i = 0; i < Length; ++i) {
    UCHAR byte = Data[i];
    for (int bit = 0; bit < 8; ++bit, byte >>= 1) {
      // Data bits enter lowest first while the register shifts left, so each is compared with the
      // register's top bit.
      const ULONG feedback = (crc >> 31) ^ (byte & 1);
      crc <<= 1;
      if (feedback) crc ^= kCrcPolynomial;
    }
  }
  return crc & 0xFF000000;
}

// The top six bits give 0 to 63: the upper three pick the byte, the lower three the bit. Value 43
// gives byte 5 and mask 0x08, which HashWord places at bit 11 of the high register.
void MpMulticastHashBit(const UCHAR* Address, UCHAR* ByteIndex, UCHAR* BitMask) {
  const ULONG value = MpEthernetCrc32(Address, 6) >> 26;
  *ByteIndex = static_cast<UCHAR>(value >> 3);
  *BitMask = static_cast<UCHAR>(1u << (value & 7));
}
