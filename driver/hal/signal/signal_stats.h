// Per-frame signal strength and quality from the receive descriptor, the
// running values of the current BSS, the signal LED bar, RF register 12
// switching and the high-power front-end mechanism.
#pragma once

#include "driver/miniport/rx/rx_ring.h"

// The receive descriptor's signal fields of one frame.
struct RxFrameRecord {
  UCHAR RateCode;  // 0-3 CCK, 4 and above OFDM
  UCHAR Rssi;      // RSSI/LNA byte
  UCHAR Agc;
  UCHAR Quality;
  const UCHAR* Header;  // the 802.11 header
};

RxFrameRecord HalFrameRecord(const Rfd* Frame);
// 0-100; on RF type 8 the record's RSSI byte takes the strength in its low bits.
ULONG HalComputeSignalStrength(AdapterContext* Adapter, RxFrameRecord* Record);
ULONG HalComputeSignalQuality(AdapterContext* Adapter, const RxFrameRecord* Record);
// Per received frame; caller holds AdapterLock.
void HalUpdateSignalStatistics(AdapterContext* Adapter, const Rfd* Frame);
void HalSetSignalLedBar(AdapterContext* Adapter, LONG Strength);
// RF register 12 back to its default where a strong signal had switched it.
void HalRestoreSignalRfSetting(AdapterContext* Adapter);
void HalHighPowerCheck(AdapterContext* Adapter);
BOOLEAN HalMacAddressEqual(const UCHAR* A, const UCHAR* B);
