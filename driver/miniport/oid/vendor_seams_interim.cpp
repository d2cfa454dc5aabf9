// Interim bodies of the vendor mode OIDs' seams until their owners' code
// lands; each is weak, so the owner's definition takes its place.
// - MpSetRadioOff: the link dropped (a disassociation to the BSS), the RF
//   powered down, the link flags and media state cleared and the lists
//   emptied; on again: the RF powered and a survey started. The LEDs and
//   the chip's radio-off configuration bit are left as they are.
// - MacGenerateSpectrumFrame: the Channel Switch Announcement frame built
//   and handed to the channel-switch handling as if received.
#include "driver/miniport/oid/vendor_seams.h"

#include "driver/hal/radio_ports.h"
#include "driver/hal/rf_power.h"
#include "driver/mac/connection.h"
#include "driver/mac/connection_seams.h"
#include "driver/mac/mgmt_seams.h"
#include "driver/mac/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/init/initialize_seams.h"
#include "driver/miniport/init/nic_seams.h"
#include "driver/miniport/init/nic_start.h"

namespace {

constexpr UCHAR kEidChannelSwitch = 37;
constexpr UCHAR kActionFrame = 0xD0;
constexpr UCHAR kSpectrumCategory = 0;
constexpr UCHAR kChannelSwitchAction = 4;

}  // namespace

__attribute__((weak)) void MpSetRadioOff(AdapterContext* Adapter, BOOLEAN Off) {
  if (Off) {
    NdisAcquireSpinLock(&Adapter->AdapterLock);
    if (Adapter->LinkUp) {
      UCHAR bssid[6];
      NdisMoveMemory(bssid, Adapter->CurrentBssid, sizeof bssid);
      NdisMoveMemory(Adapter->ReconnectPreviousBssid, bssid, sizeof bssid);
      MacSendDisassociation(Adapter, bssid, kReasonLeaving);
    }
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    Adapter->RFOff = 1;
    HalSetRfPowerState(Adapter, RfOffDelayed);
    NdisAcquireSpinLock(&Adapter->AdapterLock);
    HalWrite8(Adapter, RegNetworkType, 0);
    Adapter->IbssLinkUp = 0;
    Adapter->LinkUp = 0;
    Adapter->RadioOff = 1;
    MpSetMediaState(Adapter, NDIS_STATUS_MEDIA_DISCONNECT, FALSE, EventReasonRadioOff);
    Adapter->ScanListCount = 0;
    Adapter->ReportedBssListCount = 0;
    NdisReleaseSpinLock(&Adapter->AdapterLock);
  } else {
    Adapter->RadioOff = 0;
    Adapter->RFOff = 0;
    HalSetRfPowerState(Adapter, RfOn);
    MacStartSiteSurvey(Adapter, TRUE);
  }
  if (Adapter->OutputRFStatus) MpOutputRfStatus(Adapter, !Off);
}

__attribute__((weak)) void MacGenerateSpectrumFrame(AdapterContext* Adapter, UCHAR ElementId, UCHAR, UCHAR,
                                                    UCHAR) {
  if (ElementId != kEidChannelSwitch) return;
  UCHAR frame[24 + 2 + 5] = {kActionFrame};
  NdisFillMemory(frame + 4, 6, 0xFF);
  NdisMoveMemory(frame + 10, Adapter->CurrentBssid, 6);
  NdisMoveMemory(frame + 16, Adapter->CurrentBssid, 6);
  frame[24] = kSpectrumCategory;
  frame[25] = kChannelSwitchAction;
  const UCHAR element[] = {kEidChannelSwitch, 3, 1, Adapter->ChannelSwitchNewChannel, Adapter->ChannelSwitchCount};
  NdisMoveMemory(frame + 26, element, sizeof element);
  MacReceiveChannelSwitch(Adapter, frame, sizeof frame);
}
