// Outgoing channel and power action frames: header, category, action
// code, an optional token, one element.
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/dot11h/dot11h.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/rx/rx_seams.h"
#include "driver/miniport/tx/mgmt_send.h"

namespace {

constexpr ULONG kElementBodyMax = 255;

// Maps the element to its action code and says whether a token goes in
// front; FALSE for elements we never send this way.
BOOLEAN ActionOfElement(UCHAR ElementId, UCHAR* Action, BOOLEAN* HasToken) {
  *HasToken = TRUE;
  switch (ElementId) {
    case kEidTpcRequest: *Action = kActionTpcRequest; return TRUE;
    case kEidTpcReport: *Action = kActionTpcReport; return TRUE;
    case kEidMeasurementRequest: *Action = kActionMeasurementRequest; return TRUE;
    case kEidMeasurementReport: *Action = kActionMeasurementReport; return TRUE;
    case kEidChannelSwitch:
      *Action = kActionChannelSwitch;
      *HasToken = FALSE;
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

BOOLEAN MacSendSpectrumAction(AdapterContext* Adapter, const UCHAR* Destination, UCHAR Category,
                              UCHAR DialogToken, UCHAR ElementId, const UCHAR* Body, ULONG BodyLength) {
  if (Body == nullptr || BodyLength > kElementBodyMax) return FALSE;
  UCHAR action = 0;
  BOOLEAN hasToken = FALSE;
  if (!ActionOfElement(ElementId, &action, &hasToken)) return FALSE;
  MgmtFrameBuffer* frame = MacAllocMgmtFrame(Adapter);
  if (frame == nullptr) return FALSE;
  FrameBuffer* f = &frame->View;
  MacBuildMgmtHeader(Adapter, f, kFcAction, Destination, kMacAddressLength, Adapter->CurrentBssid,
                     kMacAddressLength);
  const UCHAR fixed[3] = {Category, action, DialogToken};
  MpAppendToBuffer(f, fixed, hasToken ? 3 : 2);
  MacAppendInfoElement(Adapter, f, ElementId, Body, BodyLength);
  MpSendManagementFrame(Adapter, frame);
  return TRUE;
}
