// The own beacon: frame, descriptor load, start and the beacon interrupt's
// reload.
#include "driver/mac/mgmt/beacon.h"

#include "driver/hal/rate/erp.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/rate/rate_state.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/nic_start.h"
#include "driver/miniport/tx/tx_air_time.h"
#include "driver/miniport/tx/tx_ring.h"

namespace {

constexpr ULONG kBeaconQueue = 2;
constexpr ULONG kSupportedRatesMax = 8;
constexpr ULONG kLengthField = 0x0FFF;
constexpr ULONG kOwn = 0x80000000;
constexpr ULONG kRateShift = 24;
constexpr UCHAR kBroadcast[kMacAddressLength] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// The chip maker's type 2 element: its OUI, then the type.
constexpr UCHAR kChipMakerType2[4] = {0x02, 0x7A, 0x5C, 0x02};

// Null when no buffers exist or the current one has no memory. MacBuildBeacon and
// MacLoadBeaconDescriptor both pick their buffer here, so a build and the load after it work on
// the same one as long as nothing moves CurrentBeaconBuffer in between.
BeaconBuffer* CurrentBeacon(AdapterContext* Adapter) {
  if (Adapter->BeaconBuffers == nullptr) return nullptr;
  BeaconBuffer* beacon = &Adapter->BeaconBuffers[Adapter->CurrentBeaconBuffer % kBeaconBuffers];
  return beacon->Virtual != nullptr ? beacon : nullptr;
}

}  // namespace

// Works on a copy, so Adapter->OwnCapability stays as stored. In 5 GHz mode short preamble is
// dropped along with the bit of the role not played; in the other modes ESS alone is cleared.
USHORT MacOwnCapability(const AdapterContext* Adapter) {
  USHORT capability = Adapter->OwnCapability;
  if (Adapter->CurrentWirelessMode == kWirelessMode5GHz) {
    // The operator ~ widens its operand to int, so the cast brings the mask back to 16 bits.
    capability &= Adapter->ActingAsAp ? static_cast<USHORT>(~(kCapabilityIbss | kCapabilityShortPreamble))
                                      : static_cast<USHORT>(~(kCapabilityEss | kCapabilityShortPreamble));
  } else {
    capability &= static_cast<USHORT>(~kCapabilityEss);
  }
  // A network with its security element is protected in every band.
  if (Adapter->OwnSecurityElementSet) capability |= kCapabilityPrivacy;
  // Has to follow the band masks, because outside 5 GHz the mask above has just cleared ESS.
  if (Adapter->ActingAsAp) capability |= kCapabilityEss;
  return capability;
}

void MacAppendElementWithin(AdapterContext* Adapter, FrameBuffer* Frame, ULONG Room, UCHAR Id,
                            const UCHAR* Body, ULONG Length) {
  // Room counts from the start of the frame, not from its present end, and the 2 is the id and
  // length bytes. With Length 36 and Room 100, a 62-byte body just fits and a 63-byte one is left
  // out whole, without a sign to the caller; a shorter element after it may still go in.
  if (ULONG{Frame->Length} + 2 + Length > Room) return;
  MacAppendInfoElement(Adapter, Frame, Id, Body, Length);
}

void MacAppendOwnNetworkElements(AdapterContext* Adapter, FrameBuffer* Frame, ULONG Room) {
  // A stored length above the maximum gives an empty SSID element, not a cut name.
  const ULONG ssidLength = Adapter->CurrentSsid.Length <= kSsidMaxLength ? Adapter->CurrentSsid.Length : 0;
  MacAppendElementWithin(Adapter, Frame, Room, kEidSsid, Adapter->CurrentSsid.Bytes, ssidLength);
  MacAppendOwnRates(Adapter, Frame, Room);
  MacAppendElementWithin(Adapter, Frame, Room, kEidDsParameterSet, &Adapter->HomeChannel, 1);
}

void MacAppendIbssParameterSet(AdapterContext* Adapter, FrameBuffer* Frame, ULONG Room) {
  UCHAR atim[2];
  MacWriteUshort(atim, Adapter->AtimWindow);
  MacAppendElementWithin(Adapter, Frame, Room, kEidIbssParameterSet, atim, sizeof atim);
}

void MacAppendOwnRates(AdapterContext* Adapter, FrameBuffer* Frame, ULONG Room) {
  const ULONG rates = Adapter->BssRateCount;
  // Twelve rates in G mode become elements of eight and four. With eight or fewer, or in another
  // mode, one element carries them all.
  if (Adapter->CurrentWirelessMode == kWirelessModeG && rates > kSupportedRatesMax) {
    MacAppendElementWithin(Adapter, Frame, Room, kEidSupportedRates, Adapter->BssRates, kSupportedRatesMax);
    MacAppendElementWithin(Adapter, Frame, Room, kEidExtendedRates, Adapter->BssRates + kSupportedRatesMax,
                           rates - kSupportedRatesMax);
  } else {
    MacAppendElementWithin(Adapter, Frame, Room, kEidSupportedRates, Adapter->BssRates, rates);
  }
}

void MacAppendOwnSecurityElement(AdapterContext* Adapter, FrameBuffer* Frame, ULONG Room) {
  if (!Adapter->OwnSecurityElementSet) return;
  // The stored body has no id or length byte; the append writes both.
  MacAppendElementWithin(Adapter, Frame, Room, Adapter->OwnSecurityElementRsn ? kEidRsn : kEidVendor,
                         Adapter->OwnSecurityElement, Adapter->OwnSecurityElementLength);
}

// Fills the current buffer front to back: header, fixed fields, then elements. An early return
// leaves the buffer's View as it was. In the access point role each call steps the DTIM count, so
// an extra build between two beacons would shift the DTIM cycle.
void MacBuildBeacon(AdapterContext* Adapter) {
  MpKickTxQueue(Adapter, kBeaconQueue);
  BeaconBuffer* beacon = CurrentBeacon(Adapter);
  if (beacon == nullptr) return;
  // The descriptor's length field holds at most 4095 bytes.
  const ULONG room = beacon->Size < kLengthField ? beacon->Size : kLengthField;
  // The zeroing and the header writes below check no bounds, so the fixed part must fit before
  // they run.
  if (room < kBeaconElements) return;
  UCHAR* f = beacon->Virtual;
  // The timestamp has no write of its own below and goes into the buffer as zero.
  NdisZeroMemory(f, kBeaconElements);
  FrameBuffer frame{f, 0};
  // An access point's BSSID is its own address, while an IBSS has one of its own in CurrentBssid.
  // The transmitter address is the adapter's in both roles.
  MacBuildMgmtHeader(Adapter, &frame, kFcBeacon, kBroadcast, kMacAddressLength,
                     Adapter->ActingAsAp ? Adapter->CurrentAddress : Adapter->CurrentBssid, kMacAddressLength);
  NdisZeroMemory(f + 2, 2);                // duration
  NdisZeroMemory(f + kMgmtSequence, 2);    // sequence control (stamped at the beacon interrupt)
  MacWriteUshort(f + kBeaconInterval, Adapter->BeaconInterval);
  USHORT capability = MacOwnCapability(Adapter);
  if (Adapter->CurrentWirelessMode == kWirelessModeG) HalSetShortSlotCapability(Adapter, &capability);
  MacWriteUshort(f + kBeaconCapability, capability);
  // The header builder left Length at 24. Moving it past the 12 bytes of fixed fields makes the
  // first element land at offset 36.
  frame.Length = kBeaconElements;

  MacAppendOwnNetworkElements(Adapter, &frame, room);
  if (Adapter->CurrentWirelessMode == kWirelessModeG) {
    const UCHAR erp = 0;
    MacAppendElementWithin(Adapter, &frame, room, kEidErpInformation, &erp, 1);
  }
  if (Adapter->ActingAsAp) {
    // Must come before the append, which reads TimBody, TimStart and TimLength.
    MacBuildTim(Adapter);
    MacAppendElementWithin(Adapter, &frame, room, kEidTim, Adapter->TimBody + Adapter->TimStart, Adapter->TimLength);
    // Stepped after the TIM is built, for the next beacon. With a period of 3 the count runs 2, 1,
    // 0, 2; a period of 0 holds it at 0 instead of wrapping below zero.
    Adapter->ApDtimCount = Adapter->ApDtimCount == 0
                               ? (Adapter->ApDtimPeriod != 0 ? Adapter->ApDtimPeriod - 1 : 0)
                               : Adapter->ApDtimCount - 1;
  } else {
    MacAppendIbssParameterSet(Adapter, &frame, room);
  }
  MacAppendOwnSecurityElement(Adapter, &frame, room);
  // Tested outside the role branches, so the flag adds the element for an access point as well as
  // for an IBSS.
  if (Adapter->DisableAdaptiveMechanismInAdhoc) {
    MacAppendElementWithin(Adapter, &frame, room, kEidVendor, kChipMakerType2, sizeof kChipMakerType2);
  }
  // The loader takes the frame's length from this View, so it is set once the last element is in.
  beacon->View = {f, frame.Length};
}

// Expects a beacon already built in the current buffer. If the buffer or the ring is missing it
// returns with BeaconPending and the buffer index unchanged.
void MacLoadBeaconDescriptor(AdapterContext* Adapter) {
  BeaconBuffer* beacon = CurrentBeacon(Adapter);
  TxDescriptor* d = Adapter->BeaconRing.Start;
  if (beacon == nullptr || d == nullptr) return;
  const ULONG length = beacon->View.Length & kLengthField;
  const UCHAR rate = static_cast<UCHAR>(Adapter->ManagementRate);
  USHORT plcp = 0;
  USHORT extension = 0;
  // The air time covers the frame check sequence, which BufferLength leaves out.
  MpComputePlcpLength(Adapter, length + kFcsLength, rate, &plcp, &extension);
  d->BufferAddress = beacon->Physical.u.LowPart;
  d->BufferLength = length;
  // Bit 15 carries the length extension and the low 15 bits the length: 0x0123 with an extension
  // becomes 0x8123.
  d->PlcpLength = static_cast<USHORT>((plcp & 0x7FFF) | (extension ? 0x8000 : 0));
  // MacGetTxRateCode returns the hardware index plus one; the subtraction undoes that, and the
  // mask keeps the code within its four bits of Control.
  const ULONG code = static_cast<ULONG>(MacGetTxRateCode(rate) - 1) & 0xF;
  // Written last: the chip takes the descriptor once it owns it.
  d->Control = kOwn | (ULONG{kBeaconDescriptorFlags} << 16) | (code << kRateShift) | length;
  // The next build now writes to the other buffer and leaves alone the one the chip was just
  // given.
  Adapter->CurrentBeaconBuffer = (Adapter->CurrentBeaconBuffer + 1) % kBeaconBuffers;
  Adapter->BeaconPending = 0;
}

// The beacon must have been built before this call. Pending is set first and cleared by a
// successful load, so in an IBSS a load that returned early is tried again at the beacon
// interrupt.
BOOLEAN MacStartBeaconing(AdapterContext* Adapter) {
  Adapter->BeaconPending = 1;
  MacLoadBeaconDescriptor(Adapter);
  if (!Adapter->RadioOff) {
    const UCHAR kind = Adapter->ActingAsAp ? kNetworkTypeAccessPoint : kNetworkTypeIbss;
    const UCHAR type = HalRead8(Adapter, RegNetworkType);
    // Replaces the two kind bits and keeps the rest: 0x4A becomes 0x4E for an access point and
    // 0x46 for an IBSS.
    HalWrite8(Adapter, RegNetworkType, static_cast<UCHAR>((type & ~kNetworkTypeKindMask) | kind));
  }
  return TRUE;
}

void MacBeaconInterrupt(AdapterContext* Adapter) {
  if (Adapter->ActingAsAp) {
    // Build before load: the load moves on to the other buffer, so the reverse order would send
    // the older frame.
    MacBuildBeacon(Adapter);
    MacLoadBeaconDescriptor(Adapter);
  } else if (Adapter->IbssLinkUp && Adapter->BeaconPending) {
    MacLoadBeaconDescriptor(Adapter);
  }
}
