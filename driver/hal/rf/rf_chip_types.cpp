// Variant detection, wireless-mode normalisation and the supported modes
// per RF chip type.
#include "driver/hal/rf/rf_chip_types.h"

#include "driver/hal/hal_delay.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/rf/rf_access.h"

namespace {

// Settles which RF chip type the rest of the driver sees and which wireless modes go with it.
// Detection probes the chip over the RF bus and may change Adapter->RfChipType, which the register
// access code and the other functions here switch on. Mode normalisation treats types 9 and 11
// alike, so its result does not depend on whether detection ran first.
constexpr USHORT kDetectPins = 0x80;
constexpr ULONG kDetectSettleUs = 100000;
constexpr ULONG kRfRegMode = 0;
constexpr ULONG kModeIdentify = 0x1B7;
constexpr ULONG kModeNormal = 0xB7;
constexpr ULONG kRfRegIdentificationA = 8;
constexpr ULONG kRfRegIdentificationB = 9;
constexpr ULONG kSecondVersionA = 0x588;
constexpr ULONG kSecondVersionB = 0x700;

constexpr UCHAR kModesDualBand = kWirelessMode5GHz | kWirelessModeB | kWirelessModeG;
constexpr UCHAR kModesSingleBand = kWirelessModeB | kWirelessModeG;
constexpr UCHAR kModesLegacy = kWirelessModeB;

bool IsSingleBand(UCHAR type) { return type == RfZpx6B01 || type == RfZpx6B01v2; }

}  // namespace

void HalDetectRfChipVariant(AdapterContext* Adapter) {
  HalWrite16(Adapter, RegRfPinsOutput, kDetectPins);
  HalWrite16(Adapter, RegRfPinsSelect, kDetectPins);
  HalWrite16(Adapter, RegRfPinsEnable, kDetectPins);
  HalDelay(Adapter, kDetectSettleUs);
  // The pin writes and the 100 ms wait above happen for every chip type; only the probe is limited
  // to types 9 and 11.
  if (!IsSingleBand(Adapter->RfChipType)) return;
  // The identify value differs from the normal one in bit 8 alone, and it stays set while both
  // identification registers are read.
  HalWriteRfRegister(Adapter, kRfRegMode, kModeIdentify);
  const ULONG a = HalReadRfRegister(Adapter, kRfRegIdentificationA);
  const ULONG b = HalReadRfRegister(Adapter, kRfRegIdentificationB);
  // Both values must match. A type 11 whose answers differ stays 11, since nothing here sets the
  // type back to 9.
  if (a == kSecondVersionA && b == kSecondVersionB) Adapter->RfChipType = RfZpx6B01v2;
  // This write may already go out as type 11, which is harmless to the word: both types share one
  // write format.
  HalWriteRfRegister(Adapter, kRfRegMode, kModeNormal);
}

void HalNormalizeWirelessMode(AdapterContext* Adapter) {
  if (IsSingleBand(Adapter->RfChipType) && Adapter->WirelessMode == kWirelessModeAuto) {
    Adapter->WirelessMode = kWirelessModeG;
  }
}

UCHAR HalGetSupportedWirelessModes(AdapterContext* Adapter) {
  switch (Adapter->RfChipType) {
    case RfMaxim2825:
    case RfZpx6B02:
      return kModesDualBand;
    case RfZpx6B01:
    case RfZpx6B01v2:
      return kModesSingleBand;
    default:
      return kModesLegacy;
  }
}
