// MpShutdown, the shutdown handler: the chip is left either armed to wake
// the system from shutdown (board type 2 with Enable_S5_WOL on: radio on,
// PME enabled, magic-packet wake on, every pattern slot off) or stopped
// with the radio off. It runs at passive level, or at a high level after a
// crash, so it touches only registers and configuration space and never
// sleeps above passive level.
#include <atomic>

#include "driver/miniport/core/adapter_flags.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/rf/rf_power.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/config_registers.h"
#include "driver/miniport/init/eeprom.h"
#include "driver/miniport/init/initialize_seams.h"
#include "driver/miniport/interrupts/interrupts.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/init/nic_start.h"
#include "driver/miniport/halt/shutdown_seams.h"
#include "driver/miniport/power/wake_slots.h"
#include "platform/kernel/execution/execution.h"

namespace {

// Only this board type wakes the system from shutdown.
constexpr UCHAR kBoardTypeWakeFromShutdown = 2;

// RegMisc52 bits set for the wake from shutdown.
constexpr UCHAR kMisc52WakeBits = 0x21;

// PCI configuration: the high byte of the power-management control and
// status register; bit 7 PME status (a written one clears it), bit 0 PME
// enable.
constexpr ULONG kPciPmcsrHigh = 0x55;
constexpr UCHAR kPmcsrHighPmeStatus = 0x80;
constexpr UCHAR kPmcsrHighPmeEnable = 0x01;

constexpr UCHAR kNetworkTypeNoLink = 0;
constexpr ULONG kShutdownSettleUs = 200000;

// The settling wait before the radio goes off: a sleep at passive level, a
// processor stall above it, where no wait may block.
void SettleWait(ULONG Microseconds) {
  if (kernel::CurrentIrql() == PASSIVE_LEVEL) {
    NdisMSleep(Microseconds);
  } else {
    NdisStallExecution(Microseconds);
  }
}

// PME status cleared (written back with its one), then PME enabled alone.
void ArmPme(AdapterContext* Adapter) {
  UCHAR pmcsr = 0;
  if (NdisReadPciSlotInformation(Adapter->MiniportHandle, 0, kPciPmcsrHigh, &pmcsr, sizeof pmcsr) ==
      sizeof pmcsr) {
    pmcsr |= kPmcsrHighPmeStatus;
    (void)NdisWritePciSlotInformation(Adapter->MiniportHandle, 0, kPciPmcsrHigh, &pmcsr,
                                      sizeof pmcsr);
  }
  UCHAR enable = kPmcsrHighPmeEnable;
  (void)NdisWritePciSlotInformation(Adapter->MiniportHandle, 0, kPciPmcsrHigh, &enable,
                                    sizeof enable);
}

void ArmWakeFromShutdown(AdapterContext* Adapter) {
  HalSetRfPowerState(Adapter, RfOn);
  if (Adapter->SurveyRunning != 0) MacFinishSiteSurvey(Adapter, TRUE);
  HalWrite8(Adapter, RegMisc52, static_cast<UCHAR>(HalRead8(Adapter, RegMisc52) | kMisc52WakeBits));
  ArmPme(Adapter);
  MpSetConfigBits(Adapter, RegConfigD8, kConfigD8WakeEnable);
  MpSetConfigBits(Adapter, RegConfig59, kConfig59MagicPacketWake);
  // The chip wakes on magic packets only; the stored patterns stay.
  for (UCHAR slot = 0; slot < kWakeSlotCount; ++slot) MpDisableWakeSlot(Adapter, slot);
  MpClearConfigBits(Adapter, RegConfig5E, kConfig5EUnicastWake);
}

void StopChip(AdapterContext* Adapter) {
  HalWrite8(Adapter, RegNetworkType, kNetworkTypeNoLink);
  if (Adapter->CustomLEDConfig != 0) MacSetLeds(Adapter, 0);
  HalWrite8(Adapter, RegCommand, kCommandSoftReset);
  HalWrite8(Adapter, RegEepromCommand, kEepromModeHalt);
  SettleWait(kShutdownSettleUs);
  HalSetRfPowerState(Adapter, RfOff);
}

}  // namespace

void MpShutdown(PVOID ShutdownContext) {
  auto* adapter = static_cast<AdapterContext*>(ShutdownContext);
  MpSetFlag(adapter->Halting);
  MpDisableInterrupt(adapter);
  if (adapter->Enable_S5_WOL != 0 && adapter->BoardType == kBoardTypeWakeFromShutdown) {
    ArmWakeFromShutdown(adapter);
  } else {
    StopChip(adapter);
  }
}
