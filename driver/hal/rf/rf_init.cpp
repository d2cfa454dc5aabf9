// HalInitRf: the steps around the per-chip initialisation.
#include "driver/hal/rf/rf_init.h"

#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/signal/antenna.h"
#include "driver/hal/signal/gain_control.h"
#include "driver/hal/radio_seams.h"
#include "driver/hal/tx/tx_power.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/mac/node/connection.h"
#include "platform/kernel/ndis/ndis_timer.h"

namespace {

// Runs the chip-independent steps before and after the initialisation of the RF chip found in
// Adapter->RfChipType. The RX configuration and the 3-wire bits are settled first, then the switch
// runs the chip's own sequence, and gain, wireless mode and the tracking timer come last. Types
// without a case skip the switch but still get the steps around it.
constexpr ULONG kRxConfigAcceptAll = 0x01;
constexpr UCHAR kCwLimit8On = 1;
constexpr UCHAR kGctThreeWireMode = 0;
constexpr UCHAR kRfmd2ThreeWireMode = 1;
constexpr UCHAR kDualBandCckLevel = 2;
constexpr UCHAR kDualBandGainIndex = 1;
constexpr UINT kTxPowerTrackingFirstMs = 100;

}  // namespace

BOOLEAN HalInitRf(AdapterContext* Adapter) {
  // The RX configuration as NIC start stored it in the register.
  ULONG rxConfig = HalRead32(Adapter, RegRxConfig);
  // The bit is added only when CWLimit8 is exactly 1 and is not cleared otherwise, so a bit
  // already in the register stays.
  if (Adapter->CWLimit8 == kCwLimit8On) rxConfig |= kRxConfigAcceptAll;
  HalWrite32(Adapter, RegRxConfig, rxConfig);

  // This is the default for every type; the switch below replaces it with 0 or 1 for two of them.
  Adapter->ThreeWireModeBits =
      static_cast<UCHAR>(HalRead8(Adapter, RegPowerSaveConfig) & kPowerSaveThreeWireMask);

  const UCHAR channel = MacGetHomeChannel(Adapter);
  switch (Adapter->RfChipType) {
    case RfGct:
      Adapter->ThreeWireModeBits = kGctThreeWireMode;
      break;
    case RfRfmd2:
      Adapter->ThreeWireModeBits = kRfmd2ThreeWireMode;
      break;
    case RfMaxim2825:
      HalInitRfMaxim2825(Adapter, channel);
      break;
    case RfZpx6B01:
      // Both flags are cleared before the chip's initialisation, which applies the channel's TX
      // power. Nothing later in this function sets TxPowerTracking, whose value decides on the
      // timer below.
      Adapter->TxPowerTracking = 0;
      Adapter->RateDependentTxPower = 0;
      HalInitRfZpx6B01(Adapter, channel);
      break;
    case RfZpx6B01v2:
      Adapter->TxPowerTracking = 0;
      Adapter->RateDependentTxPower = 0;
      HalInitRfZpx6B01v2(Adapter, channel);
      break;
    case RfZpx6B02:
      HalInitRfZpx6B02(Adapter, channel);
      HalSetCckCsThreshold(Adapter, kDualBandCckLevel);
      HalSetInitialGain(Adapter, kDualBandGainIndex);
      break;
    default:
      break;
  }

  // Type 10 has its fixed gain index 1 from the switch, and setting InitialGain here would replace
  // it.
  if (Adapter->RfChipType != RfZpx6B02) {
    HalSetInitialGain(Adapter, Adapter->InitialGain);
    HalProgramWirelessMode(Adapter, Adapter->CurrentWirelessMode);
  }
  if (Adapter->TxPowerTracking) {
    // NdisMSetTimer fires once, so this arms only the first run, 100 ms from now.
    NdisMSetTimer(&Adapter->Timers[static_cast<size_t>(TimerId::TxPowerTracking)],
                  kTxPowerTrackingFirstMs);
  }
  return TRUE;
}
