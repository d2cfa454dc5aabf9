// The vendor OID's test generator: a spectrum-management action frame
// built in the adapter's test-frame buffer and handled as if received.
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/dot11h/dot11h.h"
#include "driver/miniport/core/adapter.h"

namespace {

constexpr UCHAR kBroadcast[kMacAddressLength] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// The frame kind the generator builds: an action frame.
constexpr UCHAR kFrameKindAction = 1;

}  // namespace

ULONG MacBuildTestSpectrumFrame(AdapterContext* Adapter, UCHAR ElementId, const UCHAR* Body, ULONG BodyLength) {
  // Header, category, action, element.
  const ULONG length = kMgmtHeaderLength + 2 + 2 + BodyLength;
  if (ElementId != kEidChannelSwitch || length > kTestSpectrumFrameBytes) return 0;
  UCHAR* f = Adapter->TestSpectrumFrame;
  NdisZeroMemory(f, kTestSpectrumFrameBytes);
  f[0] = kFcAction;
  NdisMoveMemory(f + kMgmtAddress1, kBroadcast, kMacAddressLength);
  NdisMoveMemory(f + kMgmtAddress2, Adapter->CurrentBssid, kMacAddressLength);
  NdisMoveMemory(f + kMgmtAddress3, Adapter->CurrentBssid, kMacAddressLength);
  f[kMgmtHeaderLength] = kSpectrumCategory;
  f[kMgmtHeaderLength + 1] = kActionChannelSwitch;
  f[kMgmtHeaderLength + 2] = ElementId;
  f[kMgmtHeaderLength + 3] = static_cast<UCHAR>(BodyLength);
  NdisMoveMemory(f + kMgmtHeaderLength + 4, Body, BodyLength);
  Adapter->TestSpectrumFrameLength = static_cast<USHORT>(length);
  return length;
}

void MacGenerateSpectrumFrame(AdapterContext* Adapter, UCHAR ElementId, UCHAR FrameKind, UCHAR Mode, UCHAR) {
  if (ElementId != kEidChannelSwitch || FrameKind != kFrameKindAction) return;
  // Channel Switch Announcement: mode, the stored new channel and count.
  const UCHAR body[3] = {Mode, Adapter->ChannelSwitchNewChannel, Adapter->ChannelSwitchCount};
  const ULONG length = MacBuildTestSpectrumFrame(Adapter, ElementId, body, sizeof body);
  if (length != 0) MacReceiveChannelSwitch(Adapter, Adapter->TestSpectrumFrame, length);
}
