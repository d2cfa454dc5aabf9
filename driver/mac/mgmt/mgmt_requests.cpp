// The requests the station sends: authentication sequence 1,
// (re)association requests with their elements, the disassociation and the
// Null function frame of the link check. Each records what the answer is
// matched against and arms its time-out before the frame goes out.
#include "driver/hal/radio_ports.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/node/connection_seams.h"
#include "driver/mac/crypto/key_table.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/security/security_element.h"
#include "driver/mac/security/security_pmkid.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/init/nic_start.h"
#include "driver/miniport/rx/rx_pipeline.h"
#include "driver/miniport/rx/rx_seams.h"
#include "driver/miniport/tx/mgmt_send.h"
#include "driver/miniport/tx/tx_seams.h"

namespace {

// Stands in for a null destination, so the address copies below have six bytes to read. The
// authentication request later recognises it with MacIsAllZero and does not put the frame on the
// air.
constexpr UCHAR kZeroAddress[6] = {};
constexpr ULONG kSupportedRatesMax = 8;
constexpr ULONG kAssocCommitRegister = 0xFF;
constexpr UCHAR kNetworkTypeInfrastructureBit = 0x08;
constexpr ULONG kCiscoElementLength = 10;
// The chip maker's type 1 element: its OUI, type 1, then 02 09 00.
constexpr UCHAR kChipMakerTurboElement[7] = {0x02, 0x7A, 0x5C, 0x01, 0x02, 0x09, 0x00};

// Appends the rate elements: with 802.11b/g and more than eight rates the
// rest go into the extended element.
void AppendRates(AdapterContext* Adapter, FrameBuffer* Frame, const UCHAR* Rates, ULONG Count) {
  // Only 802.11b/g splits the list: 12 rates become 8 in Supported Rates and 4 in Extended Rates,
  // while in another mode all 12 stay in the first element. With 8 or fewer, no extended element
  // is written.
  const BOOLEAN split = Adapter->CurrentWirelessMode == kWirelessModeG && Count > kSupportedRatesMax;
  const ULONG first = split ? kSupportedRatesMax : Count;
  MacAppendInfoElement(Adapter, Frame, kEidSupportedRates, Rates, first);
  if (split) MacAppendInfoElement(Adapter, Frame, kEidExtendedRates, Rates + first, Count - first);
}

// Writes at the current end of the frame and moves that end by two, so MacBuildMgmtHeader must
// have set the length to 24 first. Room in the buffer is not checked here.
void AppendUshort(FrameBuffer* Frame, USHORT Value) {
  MacWriteUshort(Frame->Data + Frame->Length, Value);
  Frame->Length = static_cast<USHORT>(Frame->Length + 2);
}

// While the dual-band walk is active its own request time-out replaces the caller's value,
// whatever that was.
ULONG Timeout(const AdapterContext* Adapter, ULONG TimeoutMs) {
  return Adapter->DualBandWalkActive ? kWalkRequestTimeoutMs : TimeoutMs;
}

}  // namespace

// Authentication is the only kind that depends on the service state; every other kind is
// permitted. The address and the refusal flag are not used, so a FALSE from here leaves the
// caller's flag as it was.
BOOLEAN MacIsRequestPermitted(AdapterContext* Adapter, ULONG Kind, const UCHAR*, BOOLEAN*) {
  if (Kind == kRequestAuthentication) return Adapter->ServiceState != 0;
  return TRUE;
}

// TRUE means that the wait for sequence 2 has been set up, not that a frame was sent. On a refusal
// or a failed allocation AuthState, the target and the timer keep their earlier values, because
// nothing is changed before the buffer is in hand.
BOOLEAN MacSendAuthentication(AdapterContext* Adapter, const UCHAR* Destination, USHORT Algorithm,
                              ULONG TimeoutMs, BOOLEAN* Refused) {
  TimeoutMs = Timeout(Adapter, TimeoutMs);
  if (!MacIsRequestPermitted(Adapter, kRequestAuthentication, Destination, Refused)) return FALSE;
  // This is the one failure that sets *Refused, which lets the caller tell an algorithm that
  // cannot be used from a service state or buffer shortage that may pass. The caller has to
  // initialise the flag itself.
  if (Algorithm > kAuthAlgorithmSharedKey) {
    if (Refused != nullptr) *Refused = TRUE;
    return FALSE;
  }
  MgmtFrameBuffer* frame = MacAllocMgmtFrame(Adapter);
  if (frame == nullptr) return FALSE;
  const UCHAR* destination = Destination != nullptr ? Destination : kZeroAddress;
  // No exchange counts as pending while the target and algorithm are being replaced; the wait
  // state is set only after both are stored.
  Adapter->AuthState = kAuthStateNone;
  FrameBuffer* f = &frame->View;
  MacBuildMgmtHeader(Adapter, f, kFcAuthentication, destination, kMacAddressLength, Adapter->CurrentBssid,
                     kMacAddressLength);
  // The three fixed fields in order: algorithm, transaction sequence 1 and status 0. They bring
  // the frame to 24 + 6 = 30 bytes.
  AppendUshort(f, Algorithm);
  AppendUshort(f, 1);
  AppendUshort(f, 0);
  NdisMSetTimer(MpTimer(Adapter, TimerId::AuthenticationTimeout), TimeoutMs);
  NdisMoveMemory(Adapter->AuthTarget, destination, kMacAddressLength);
  Adapter->AuthAlgorithm = Algorithm;
  Adapter->AuthTimeoutMs = TimeoutMs;
  Adapter->AuthState = kAuthStateWaitSeq2;
  Adapter->AuthStatusValue = kAuthStatusSent;
  f->Data[1] &= static_cast<UCHAR>(~kFcFlagProtected);
  // With no usable destination the buffer goes back here instead of to the send path, so it is
  // given up exactly once on either branch. The timer and the wait state stay armed.
  if (MacIsAllZero(destination, kMacAddressLength)) {
    MpReturnFrameBuffer(Adapter, frame);
  } else {
    MpSendManagementFrame(Adapter, frame);
  }
  Adapter->AuthSentForRoaming = 1;
  return TRUE;
}

// Picks the first source that applies: the local rate set when the setting is exactly 1, then the
// join rates if there are any, then the BSS's rates, whose count may be zero. The pointer leads
// into the adapter's own arrays, so it must be used before they change.
ULONG MacAssociationRequestRates(const AdapterContext* Adapter, const UCHAR** Rates) {
  if (Adapter->UseLocalRateSetting == 1) {
    *Rates = Adapter->SupportedRates;
    return Adapter->SupportedRateCount;
  }
  if (Adapter->JoinRateCount != 0) {
    *Rates = Adapter->JoinRates;
    return Adapter->JoinRateCount;
  }
  *Rates = Adapter->BssRates;
  return Adapter->BssRateCount;
}

// Builds both request kinds, which differ in subtype, AssocState and the extra address field. If
// no buffer is available, only AssocTimeoutMs has changed and the association state is untouched.
BOOLEAN MacSendAssociationRequest(AdapterContext* Adapter, const UCHAR* Destination, ULONG TimeoutMs,
                                  USHORT Capability, USHORT ListenInterval, BOOLEAN Reassociation) {
  TimeoutMs = Timeout(Adapter, TimeoutMs);
  Adapter->AssocTimeoutMs = TimeoutMs;
  MgmtFrameBuffer* frame = MacAllocMgmtFrame(Adapter);
  if (frame == nullptr) return FALSE;
  // Clears bit 0x0020, so 0x0431 becomes 0x0411. The masked value is the one sent and also the one
  // kept in AssocCapability.
  if (!Adapter->ShortPreambleAllowed) Capability &= static_cast<USHORT>(~kCapabilityShortPreamble);
  const UCHAR* destination = Destination != nullptr ? Destination : kZeroAddress;
  // Before a BSSID is set, the destination serves as the BSSID, so address 3 is not left zero when
  // a destination was given.
  const UCHAR* bssid = MacIsAllZero(Adapter->CurrentBssid, kMacAddressLength) ? destination : Adapter->CurrentBssid;
  FrameBuffer* f = &frame->View;
  MacBuildMgmtHeader(Adapter, f, Reassociation ? kFcReassocRequest : kFcAssocRequest, destination,
                     kMacAddressLength, bssid, kMacAddressLength);
  AppendUshort(f, Capability);
  AppendUshort(f, ListenInterval);
  // A reassociation carries the current access point's address between the listen interval and the
  // elements. Its elements therefore begin at 24 + 4 + 6 = 34, those of an association request at
  // 28.
  if (Reassociation) {
    NdisMoveMemory(f->Data + f->Length, bssid, kMacAddressLength);
    f->Length = static_cast<USHORT>(f->Length + kMacAddressLength);
    Adapter->AssocState = kAssocStateReassociating;
  } else {
    Adapter->AssocState = kAssocStateAssociating;
  }
  MacAppendInfoElement(Adapter, f, kEidSsid, Adapter->CurrentSsid.Bytes,
                       Adapter->CurrentSsid.Length <= kSsidMaxLength ? Adapter->CurrentSsid.Length : kSsidMaxLength);
  const UCHAR* rates = nullptr;
  const ULONG rateCount = MacAssociationRequestRates(Adapter, &rates);
  AppendRates(Adapter, f, rates, rateCount);
  if (Adapter->OwnSecurityElementSet) {
    if (Adapter->OwnSecurityElementRsn) {
      // The RSN body is rebuilt for each request, and its length must be stored before
      // SecAppendPmkid runs. If the rebuild does not succeed, no PMKID is added and the length
      // stored earlier is used. The append below reads the length from the adapter again, not from
      // this local.
      USHORT length = 0;
      if (SecBuildWpaIe(Adapter, Adapter->OwnSecurityElement, &length) == kSecElementOk) {
        Adapter->OwnSecurityElementLength = length;
        SecAppendPmkid(Adapter, bssid);
      }
      MacAppendInfoElement(Adapter, f, kEidRsn, Adapter->OwnSecurityElement, Adapter->OwnSecurityElementLength);
    } else {
      MacAppendInfoElement(Adapter, f, kEidVendor, Adapter->OwnSecurityElement, Adapter->OwnSecurityElementLength);
    }
    // The keys of a WPA association come from its handshake: the old ones go.
    for (KeyRecord& key : Adapter->KeyRecords) key.Length = 0;
    SecCamClearAll(Adapter);
  }
  // The whole scan list goes out as one pair of first channel and channel count: 36, 40, 44, 48 is
  // sent as 36, 4. An empty list has no first entry, hence the count test.
  if (Adapter->SpectrumManagement && Adapter->ScanChannelCount != 0) {
    const UCHAR channels[2] = {Adapter->ScanChannelList[0], Adapter->ScanChannelCount};
    MacAppendInfoElement(Adapter, f, kEidSupportedChannels, channels, 2);
    const UCHAR power[2] = {static_cast<UCHAR>(Adapter->PowerCapabilityMin),
                            static_cast<UCHAR>(Adapter->PowerCapabilityMax)};
    MacAppendInfoElement(Adapter, f, kEidPowerCapability, power, 2);
  }
  // Sent only once the host's IP address is known. The body is the four leading bytes, the four
  // address bytes and two zeros left by the initialiser, ten in all.
  if (Adapter->SupportCCX && Adapter->BssHasElement133 && !MacIsAllZero(Adapter->HostIpAddress, 4)) {
    UCHAR body[kCiscoElementLength] = {0x00, 0x40, 0x96, 0x00};
    NdisMoveMemory(body + 4, Adapter->HostIpAddress, 4);
    MacAppendInfoElement(Adapter, f, kEidCisco, body, kCiscoElementLength);
  }
  if (Adapter->TurboMode == 1 || Adapter->TurboMode == 2) {
    MacAppendInfoElement(Adapter, f, kEidVendor, kChipMakerTurboElement, sizeof kChipMakerTurboElement);
  }
  if (Adapter->ExtraVendorElementSet && Adapter->ExtraVendorElementLength != 0) {
    // Caps the body at 100 - 2 = 98 bytes; a stored length of 120 would be sent as 98.
    const ULONG length = Adapter->ExtraVendorElementLength < kExtraVendorElementRoom - 2
                             ? Adapter->ExtraVendorElementLength
                             : kExtraVendorElementRoom - 2;
    MacAppendInfoElement(Adapter, f, kEidVendor, Adapter->ExtraVendorElement, length);
  }
  NdisMSetTimer(MpTimer(Adapter, TimerId::AssociationTimeout), TimeoutMs);
  NdisMoveMemory(Adapter->AssocTarget, destination, kMacAddressLength);
  Adapter->AssocCapability = Capability;
  Adapter->AssocListenInterval = ListenInterval;
  f->Data[1] &= static_cast<UCHAR>(~kFcFlagProtected);
  MpSendManagementFrame(Adapter, frame);
  HalWrite8(Adapter, kAssocCommitRegister, 0);
  return TRUE;
}

// Shares the timer, target and time-out fields with the plain association request, so starting one
// replaces the record of the other.
BOOLEAN MacSendReassociationRequest(AdapterContext* Adapter, const UCHAR* Destination, ULONG TimeoutMs,
                                    USHORT Capability, USHORT ListenInterval) {
  return MacSendAssociationRequest(Adapter, Destination, TimeoutMs, Capability, ListenInterval, TRUE);
}

// No answer follows a disassociation, so no timer is armed and the local state is dropped at once.
// Unlike in the requests above, Destination must not be null.
BOOLEAN MacSendDisassociation(AdapterContext* Adapter, const UCHAR* Destination, USHORT Reason) {
  MgmtFrameBuffer* frame = MacAllocMgmtFrame(Adapter);
  if (frame == nullptr) return FALSE;
  UCHAR destination[6];
  // The caller may pass CurrentBssid itself, which is cleared further down, so the address is
  // copied before anything else happens.
  NdisMoveMemory(destination, Destination, kMacAddressLength);
  FrameBuffer* f = &frame->View;
  MacBuildMgmtHeader(Adapter, f, kFcDisassociation, destination, kMacAddressLength, Adapter->CurrentBssid,
                     kMacAddressLength);
  AppendUshort(f, Reason);
  MpSendManagementFrame(Adapter, frame);
  MpSetPeerState(Adapter, destination, 4);
  // The link is taken down only when the peer is the current BSS; disassociating another address
  // leaves it up.
  if (MpEqualMemory(destination, Adapter->CurrentBssid, kMacAddressLength)) {
    Adapter->LinkUp = 0;
    MacResetRateAdaptation(Adapter);
    Adapter->CurrentBssidLength = 0;
    NdisZeroMemory(Adapter->CurrentBssid, kMacAddressLength);
    // Has to follow the zeroing, since it passes on the array just cleared.
    MpWriteBssid(Adapter, Adapter->CurrentBssid);
    // Read, change and write back, so that the register's other bits survive: 0x28 becomes 0x20.
    const UCHAR type = HalRead8(Adapter, RegNetworkType);
    HalWrite8(Adapter, RegNetworkType, static_cast<UCHAR>(type & ~kNetworkTypeInfrastructureBit));
  }
  return TRUE;
}

// AsData does not change the frame itself; it sets the buffer's link-check mark and the last
// argument of the send. Without a buffer the call ends silently.
void MacSendEmptyDataFrame(AdapterContext* Adapter, ULONG AsData) {
  MgmtFrameBuffer* frame = MacAllocMgmtFrame(Adapter);
  if (frame == nullptr) return;
  FrameBuffer* f = &frame->View;
  // Both kinds are Null function frames (a data frame carrying no data):
  // a plain Data frame must carry an LLC header. The link check's buffer
  // is marked so that its transmit completion can tell it apart.
  MacBuildMgmtHeader(Adapter, f, kFcNullFunction, Adapter->CurrentBssid, kMacAddressLength,
                     Adapter->CurrentBssid, kMacAddressLength);
  // Overwrites the whole flags byte, so it must come after the header writer, which sets it to 0.
  // In a To DS frame address 1 is the BSSID and address 3 the final destination, which is why the
  // BSSID was given for both.
  f->Data[1] = kFcFlagToDs;
  frame->LinkCheck = AsData ? 1 : 0;
  MpSendManagementFrame(Adapter, frame, AsData ? TRUE : FALSE);
}
