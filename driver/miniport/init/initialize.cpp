// MpInitialize, the initialise handler: the adapter record, the registry
// settings, the PCI resources and port range, the shared memory, the board
// data and RF chip, the rings and receive buffers, the memory window, the
// interrupt, the timers, the NIC start with the radio, the first network
// activity and the periodic timers, in this order, and under NDIS 5.0 the
// shutdown handler's registration. A step that fails ends the sequence
// with its status (and the system error-log entry of that step);
// everything obtained until then is given back.
#include <atomic>

#include "driver/hal/rate/erp.h"
#include "driver/hal/led_setup.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/rf/rf_chip_types.h"
#include "driver/mac/node/connection.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/eeprom_board_data.h"
#include "driver/miniport/init/initialize.h"
#include "driver/miniport/init/initialize_seams.h"
#include "driver/miniport/rx/rx_caches.h"
#include "driver/miniport/interrupts/interrupts.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/power/wake_patterns.h"
#include "driver/miniport/init/nic_start.h"
#include "driver/miniport/core/references.h"
#include "driver/miniport/init/registry_params.h"
#include "driver/miniport/core/shared_memory.h"
#include "driver/miniport/core/timers.h"

namespace {

// The I/O path test: I/O 0x09 takes 0 and 1 and reads them back; up to 10
// rounds, 1 s apart. A card that never passes is used all the same.
constexpr ULONG kIoPathTestRegister = 0x09;
constexpr unsigned kIoPathTestRounds = 10;
constexpr ULONG kIoPathTestRetryUs = 1000000;

// The DCST threshold: the EEPROM's carrier-sense byte with these bits.
constexpr ULONG kDcstThresholdBits = 0x90;

// Periodic timers and the roaming timer's first delay (ms).
constexpr UINT kContentionWindowPeriodMs = 2000;
constexpr UINT kAntennaDiversityPeriodMs = 1000;
constexpr UINT kPreAuthenticationPeriodMs = 20000;
constexpr UINT kRoamingFirstDelayMs = 100;

constexpr UCHAR kAuthentAlgShared = 1;
constexpr UCHAR kAuthentAlgAuto = 2;

// CustomLEDConfig by the board's LedType (0 for any type not listed).
struct LedTypeRow {
  UCHAR LedType;
  UCHAR CustomLedConfig;
};
constexpr LedTypeRow kLedConfigByType[] = {{1, 4}, {2, 5}, {4, 6}, {5, 4}};
// LedType 5 also runs ad hoc networks in this mode.
constexpr UCHAR kLedTypeAdhocG = 5;

bool IoPathHolds(AdapterContext* Adapter) {
  for (const UCHAR value : {UCHAR{0}, UCHAR{1}}) {
    HalWrite8(Adapter, kIoPathTestRegister, value);
    if (HalRead8(Adapter, kIoPathTestRegister) != value) return false;
  }
  return true;
}

void TestIoPath(AdapterContext* Adapter) {
  for (unsigned round = 0; round < kIoPathTestRounds; ++round) {
    if (IoPathHolds(Adapter)) return;
    NdisMSleep(kIoPathTestRetryUs);
  }
}

// The effective wireless mode: automatic (8) is 5 GHz on the dual-band RF
// chip when the configured channel is a 5 GHz one, else b/g.
UCHAR EffectiveWirelessMode(const AdapterContext* Adapter) {
  constexpr UCHAR kHighest24GHzChannel = 14;
  if (Adapter->WirelessMode != kWirelessModeAuto) return Adapter->WirelessMode;
  if (Adapter->RfChipType == RfZpx6B02 && Adapter->Channel > kHighest24GHzChannel) {
    return kWirelessMode5GHz;
  }
  return kWirelessModeG;
}

UCHAR CustomLedConfigFor(UCHAR LedType) {
  for (const LedTypeRow& row : kLedConfigByType) {
    if (row.LedType == LedType) return row.CustomLedConfig;
  }
  return 0;
}

void StartPeriodicTimer(AdapterContext* Adapter, TimerId Id, UINT PeriodMs) {
  NdisMSetPeriodicTimer(MpTimer(Adapter, Id), PeriodMs);
}

// What a failed initialisation has obtained beyond the record's own
// allocations, which MpFreeAdapter gives back.
struct Progress {
  bool RxCaches = false;
};

// Ends a failed initialisation: the adapter's own reference goes and the
// record is released with everything it holds.
NDIS_STATUS Unwind(AdapterContext* Adapter, const Progress& Done, NDIS_STATUS Status) {
  if (Done.RxCaches) MpFreeRxCaches(Adapter);
  MpDropAdapterReference(Adapter);
  MpFreeAdapter(Adapter);
  return Status;
}

}  // namespace

NDIS_STATUS MpInitialize(PNDIS_STATUS OpenErrorStatus, PUINT SelectedMediumIndex,
                         PNDIS_MEDIUM MediumArray, UINT MediumArraySize,
                         NDIS_HANDLE MiniportAdapterHandle, NDIS_HANDLE WrapperConfigurationContext) {
  UINT medium = 0;
  while (medium < MediumArraySize && MediumArray[medium] != NdisMedium802_3) ++medium;
  if (medium == MediumArraySize) return NDIS_STATUS_UNSUPPORTED_MEDIA;
  *SelectedMediumIndex = medium;

  AdapterContext* adapter = nullptr;
  if (NDIS_STATUS status = MpAllocateAdapter(&adapter); status != NDIS_STATUS_SUCCESS) {
    return status;
  }
  AdapterContext& a = *adapter;
  Progress done;

  a.MiniportHandle = MiniportAdapterHandle;
  MpSetInternalPointers(adapter);

  const NDIS_STATUS registry = MpReadRegistryParameters(adapter, WrapperConfigurationContext);
  a.RadioOffAtStart = a.RFOff;
  if (a.bRateAdaptive != 0) {
    a.bSW_PLCP_LengthLengthExt = 0;
    a.bAutoRateFallback = 1;
  }
  if (registry != NDIS_STATUS_SUCCESS) return Unwind(adapter, done, registry);

  NdisMSetAttributesEx(MiniportAdapterHandle, adapter, 0,
                       NDIS_ATTRIBUTE_BUS_MASTER | NDIS_ATTRIBUTE_DESERIALIZE, NdisInterfacePci);

  if (NDIS_STATUS status = MpFindPciResources(adapter, WrapperConfigurationContext);
      status != NDIS_STATUS_SUCCESS) {
    return Unwind(adapter, done, status);
  }

  if (NDIS_STATUS status =
          NdisMRegisterIoPortRange(&a.IoPortOffset, MiniportAdapterHandle, a.IoBase, a.IoLength);
      status != NDIS_STATUS_SUCCESS) {
    NdisWriteErrorLogEntry(MiniportAdapterHandle, NDIS_ERROR_CODE_BAD_IO_BASE_ADDRESS, 0);
    return Unwind(adapter, done, status);
  }
  a.IoPortsRegistered = 1;

  TestIoPath(adapter);
  MpTunePciConfig(adapter);

  // Writes its own error-log entry when it fails.
  if (NDIS_STATUS status = MpAllocateSharedResources(adapter); status != NDIS_STATUS_SUCCESS) {
    return Unwind(adapter, done, status);
  }

  MpInitRunTimeDefaults(adapter);
  (void)MpReadEepromBoardData(adapter);
  a.DcstThreshold = kDcstThresholdBits | a.CarrierSenseBase;

  a.CurrentWirelessMode = EffectiveWirelessMode(adapter);
  if (a.RfChipType == RfZpx6B01 || a.RfChipType == RfZpx6B01v2) HalDetectRfChipVariant(adapter);
  HalNormalizeWirelessMode(adapter);

  MpAllocateRxCaches(adapter);
  done.RxCaches = true;
  NdisGetCurrentSystemTime(&a.DriverStartTime);
  // The CRC-32 table is built when the driver is compiled (crypto_crc32.h).
  HalReadChipRevision(adapter);

  a.GroupCipher = a.EncAlgorithm;
  MpUpdateCipherState(adapter);

  if (a.AuthentAlg == kAuthentAlgAuto) {
    a.AuthentAlg = kAuthentAlgShared;
    a.AuthAutoFallback = 1;
  } else {
    a.AuthAutoFallback = 0;
  }

  MpInitTransmitRings(adapter);
  // Writes its own error-log entry when it fails.
  if (NDIS_STATUS status = MpAllocateReceiveBuffers(adapter); status != NDIS_STATUS_SUCCESS) {
    return Unwind(adapter, done, status);
  }

  // No memory resource: the window is not mapped at an address the
  // resources never gave.
  NDIS_STATUS mapped = NDIS_STATUS_RESOURCE_CONFLICT;
  if (a.MemoryWindowFound != 0) {
    mapped = NdisMMapIoSpace(&a.MemoryWindow, MiniportAdapterHandle, a.MemoryWindowPhysical,
                             kMemoryWindowMapBytes);
  }
  if (mapped != NDIS_STATUS_SUCCESS) {
    a.MemoryWindow = nullptr;
    NdisWriteErrorLogEntry(MiniportAdapterHandle, NDIS_ERROR_CODE_RESOURCE_CONFLICT, 1,
                           kFailMemoryWindow);
    return Unwind(adapter, done, mapped);
  }

  MpDisableInterrupt(adapter);
  if (NDIS_STATUS status = NdisMRegisterInterrupt(&a.Interrupt, MiniportAdapterHandle,
                                                  a.InterruptLevel, a.InterruptLevel, TRUE, TRUE,
                                                  NdisInterruptLevelSensitive);
      status != NDIS_STATUS_SUCCESS) {
    NdisWriteErrorLogEntry(MiniportAdapterHandle, NDIS_ERROR_CODE_INTERRUPT_CONNECT, 0);
    return Unwind(adapter, done, status);
  }
  a.ResourceFlags |= kResourceInterrupt;

  MpInitializeTimers(adapter);

  // Writes its own error-log entry when it fails.
  if (NDIS_STATUS status = MpStartNic(adapter); status != NDIS_STATUS_SUCCESS) {
    return Unwind(adapter, done, status);
  }

  MpClearWakePatterns(adapter);
  if (NdisVersionIs51 == 0) a.SupportWOL = 0;
  MpEnableInterrupt(adapter);
  HalInitBeaconFlags(adapter);
  MacInitialConnect(adapter);

  if (a.CWLimit8 == 1) StartPeriodicTimer(adapter, TimerId::ContentionWindow, kContentionWindowPeriodMs);

  a.CustomLEDConfig = CustomLedConfigFor(a.LedType);
  if (a.LedType == kLedTypeAdhocG) a.AdhocWirelessMode = kWirelessModeG;
  if (a.CustomLEDConfig != 0) HalInitLed(adapter);

  if (a.AntennaDiversitySupported && a.SoftwareAntennaDiversity != 0 &&
      a.AdhocAdaptiveSuspended == 0) {
    StartPeriodicTimer(adapter, TimerId::AntennaDiversity, kAntennaDiversityPeriodMs);
  }
  if (a.SupportPreAuth != 0) {
    StartPeriodicTimer(adapter, TimerId::PreAuthentication, kPreAuthenticationPeriodMs);
  }
  if (a.Roaming == 1) NdisMSetTimer(MpTimer(adapter, TimerId::Roaming), kRoamingFirstDelayMs);

  // No send reached the adapter yet; the further transmit counters start
  // at 0 with the record.
  a.WaitingSendCount = 0;

  std::atomic_ref<UCHAR>(a.Initialized).store(1);
  // The 5.0 characteristics have no shutdown slot: the handler is
  // registered here instead (and deregistered by the halt).
  if (NdisVersionIs51 == 0) {
    NdisMRegisterAdapterShutdownHandler(MiniportAdapterHandle, adapter, MpShutdown);
  }
  return NDIS_STATUS_SUCCESS;
}
