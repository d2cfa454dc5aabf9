// Stand-ins for the miniport calls the radio layer makes: the interrupt
// mask (counted, with the depth of masking), the transmit completion
// (counted, with whether AdapterLock was held) and the Tcb completion of
// the ring recovery (counted; its tests run on a started card), and the
// MAC management calls of the protection check and of the link parameters
// (counted).
#include "driver/hal/tests/stand_ins.h"

#include "driver/hal/radio_seams.h"
#include "driver/hal/rate/rate_state.h"
#include "driver/mac/scan/blocked_channels.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/node/connection_seams.h"
#include "driver/mac/mgmt/mgmt_seams.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/tx/mgmt_send.h"
#include "driver/miniport/tx/tx_ring.h"
#include "platform/kernel/execution/execution.h"

namespace hal_testing {
StandInCounts counts;
}

void MpDisableInterrupt(NDIS_HANDLE) { ++hal_testing::counts.masked; }
void MpEnableInterrupt(NDIS_HANDLE) { ++hal_testing::counts.unmasked; }
void MpCompleteTransmits(AdapterContext*) {
  ++hal_testing::counts.completions;
  if (kernel::HeldLockCount() == 1) ++hal_testing::counts.completionsUnderLock;
}
void MpCompleteTcb(AdapterContext*, Tcb*) { ++hal_testing::counts.tcbsCompleted; }

// The rate adaptation's start values are the MAC layer's.
void MacInitRateAdaptation(AdapterContext*) {}

void MacBuildBeacon(AdapterContext*) { ++hal_testing::counts.beaconsBuilt; }
BOOLEAN MacStartBeaconing(AdapterContext*) {
  ++hal_testing::counts.beaconingStarts;
  return TRUE;
}
void MpDisconnect(AdapterContext*, BOOLEAN) { ++hal_testing::counts.disconnects; }
void MacStartSiteSurvey(AdapterContext*, BOOLEAN ConnectAfter) {
  if (ConnectAfter) ++hal_testing::counts.surveysConnectingAfter;
}
void MacSendPowerSaveNulls(AdapterContext*, BOOLEAN PowerSave) {
  if (PowerSave) ++hal_testing::counts.powerSaveAnnouncements;
}
void MacQueueBandCommand(AdapterContext*, UCHAR Band, ULONG, ULONG) {
  ++hal_testing::counts.bandCommands;
  hal_testing::counts.bandCommandMode = Band;
}
MgmtFrameBuffer* MpTakeFrameBuffer(AdapterContext*) {
  MgmtFrameBuffer* frame = hal_testing::counts.freeFrame;
  hal_testing::counts.freeFrame = nullptr;
  return frame;
}
BOOLEAN MpSendManagementFrame(AdapterContext*, MgmtFrameBuffer* Buffer, BOOLEAN UseDataRate) {
  hal_testing::counts.framesSent.emplace_back(
      std::vector<UCHAR>(Buffer->View.Data, Buffer->View.Data + Buffer->View.Length), UseDataRate != 0);
  return TRUE;
}
// The MAC layer's rate set: the adapter's own set of the mode (with
// rebuild set it becomes the current BSS rate set) applied, the data rate
// kept as the test set it.
NDIS_STATUS MacBuildRateSet(AdapterContext* Adapter, UCHAR Mode, ULONG Arg) {
  if (Arg != 0) {
    const ULONG count = HalBuildSupportedRates(Adapter, Mode);
    NdisZeroMemory(Adapter->BssRates, sizeof Adapter->BssRates);
    NdisMoveMemory(Adapter->BssRates, Adapter->SupportedRates, count);
    Adapter->BssRateCount = static_cast<UCHAR>(count);
  }
  Adapter->CurrentTxRate = static_cast<UCHAR>(Adapter->DataRate);
  HalApplyRateSet(Adapter, Mode, Adapter->BssRates, Adapter->BssRateCount);
  HalBuildSupportedRates(Adapter, Mode);
  return NDIS_STATUS_SUCCESS;
}
void MacResetRateAdaptation(AdapterContext*) {}
void MacSelectInitialRate(AdapterContext*) {}
// The MAC's home channel as its contract has it: HomeChannel, or the
// configured channel while no network has chosen one.
UCHAR MacGetHomeChannel(AdapterContext* Adapter) {
  return Adapter->HomeChannel != 0 ? Adapter->HomeChannel : Adapter->Channel;
}

// The radar detector's reaction: leaving the network and blocking the
// channel (its tests run on a started card).
BOOLEAN MacSendDisassociation(AdapterContext*, const UCHAR*, USHORT) { return TRUE; }
void MpSetMediaState(AdapterContext*, NDIS_STATUS, BOOLEAN, ULONG) {}
void MpWriteBssid(AdapterContext*, const UCHAR*) {}
USHORT MpNextSequenceNumber(AdapterContext*) { return 0; }
void MacBlockChannel(AdapterContext*, UCHAR, ULONG) {}
// No radio-layer test arms the DFS timer.
PNDIS_MINIPORT_TIMER MpTimer(AdapterContext*, TimerId) { return nullptr; }
