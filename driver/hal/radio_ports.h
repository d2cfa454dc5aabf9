// Port access of the radio layer: 8, 16 and 32-bit reads and writes of the
// adapter's I/O registers by offset from its I/O base.
#pragma once

#include "driver/miniport/core/adapter.h"
#include "platform/kernel/ndis/ndis_io.h"

inline UCHAR HalRead8(AdapterContext* Adapter, ULONG Offset) {
  UCHAR value = 0;
  NdisRawReadPortUchar(Adapter->IoBase + Offset, &value);
  return value;
}
inline USHORT HalRead16(AdapterContext* Adapter, ULONG Offset) {
  USHORT value = 0;
  NdisRawReadPortUshort(Adapter->IoBase + Offset, &value);
  return value;
}
inline ULONG HalRead32(AdapterContext* Adapter, ULONG Offset) {
  ULONG value = 0;
  NdisRawReadPortUlong(Adapter->IoBase + Offset, &value);
  return value;
}
inline void HalWrite8(AdapterContext* Adapter, ULONG Offset, UCHAR Value) {
  NdisRawWritePortUchar(Adapter->IoBase + Offset, Value);
}
inline void HalWrite16(AdapterContext* Adapter, ULONG Offset, USHORT Value) {
  NdisRawWritePortUshort(Adapter->IoBase + Offset, Value);
}
inline void HalWrite32(AdapterContext* Adapter, ULONG Offset, ULONG Value) {
  NdisRawWritePortUlong(Adapter->IoBase + Offset, Value);
}
