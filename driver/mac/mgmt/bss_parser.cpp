// The beacon and probe-response parser: one frame into one BssDescriptor,
// every copy bounded by its room; the scan-entry lookup and the descriptor
// copies that re-base the holders.
#include "driver/hal/rate/rate_state.h"
#include "driver/hal/signal/signal_stats.h"
#include "driver/mac/mgmt/bss_descriptor.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/mgmt/mgmt_seams.h"
#include "driver/mac/security/security_element.h"
#include "driver/miniport/core/adapter.h"

namespace {

constexpr UCHAR kSignalInvalidMark = 0x80;

// Bounds a length taken from the air to the room of the array it is copied into.
ULONG CutTo(ULONG Length, ULONG Room) { return Length < Room ? Length : Room; }

// The security element: RSN first when the own element is RSN, else WPA first.
void ParseSecurityElement(AdapterContext* Adapter, const UCHAR* Frame, ULONG FrameLength,
                          BssDescriptor* d) {
  // Cleared first, so that each early return below leaves a reused descriptor without a security
  // element. The frame body holder emptied here is filled again at the end of MacParseBeacon.
  d->SecurityElementValid = 0;
  d->PreAuthentication = 0;
  d->SecurityElementHolder = {d->SecurityElement, 0};
  d->FrameBodyHolder = {d->FrameBody, 0};
  const InfoElement rsn = MacFindInfoElement(Frame, FrameLength, kEidRsn, kVendorAny);
  const InfoElement wpa = MacFindInfoElement(Frame, FrameLength, kEidVendor, kVendorWpa);
  InfoElement chosen = Adapter->OwnSecurityElementRsn ? rsn : wpa;
  // Falls back to the other form: with an own RSN element, a network that sends just WPA still
  // gets its WPA element stored. A zero length covers both a missing and an empty element.
  if (chosen.Length == 0) chosen = Adapter->OwnSecurityElementRsn ? wpa : rsn;
  // Cut before parsing, so the parser judges exactly the bytes that will be stored.
  const ULONG length = CutTo(chosen.Length, kBssSecurityElementRoom);
  if (length == 0) return;
  // Tried as WPA and then as RSN, leniently; the form that parses gives the
  // pre-authentication flag. The group cipher is left to the join.
  SecurityElementInfo asWpa;
  SecurityElementInfo asRsn;
  const bool wpaOk = SecParseWpaIe(Adapter, chosen.Body, length, &asWpa, FALSE, FALSE) == kSecElementOk;
  const bool rsnOk = SecParseWpaIe(Adapter, chosen.Body, length, &asRsn, TRUE, FALSE) == kSecElementOk;
  if (!wpaOk && !rsnOk) return;
  // When both forms parse, the RSN result decides.
  d->PreAuthentication = rsnOk ? asRsn.PreAuthentication : asWpa.PreAuthentication;
  NdisMoveMemory(d->SecurityElement, chosen.Body, length);
  d->SecurityElementHolder.Length = static_cast<USHORT>(length);
  NdisMoveMemory(Adapter->ApSecurityElement, chosen.Body, length);
  Adapter->ApSecurityElementHolder = {Adapter->ApSecurityElement, static_cast<USHORT>(length)};
  // Set last, once the bytes and both holders are in place.
  d->SecurityElementValid = 1;
}

}  // namespace

// The channel named in the frame goes first, because a frame can be heard while tuned to a
// neighbouring channel. An element without a body counts as missing.
UCHAR MacFrameChannel(AdapterContext* Adapter, const UCHAR* Frame, ULONG FrameLength) {
  const InfoElement ds = MacFindInfoElement(Frame, FrameLength, kEidDsParameterSet, kVendorAny);
  return ds.Length != 0 ? ds.Body[0] : Adapter->TunedChannel;
}

// A frame too short for the fixed fields leaves the descriptor untouched and still returns TRUE.
// Fields whose element is absent, namely the SSID length, DtimPeriod and AtimWindow, keep what the
// descriptor held before, so a fresh record must be initialised by the caller.
BOOLEAN MacParseBeacon(AdapterContext* Adapter, const UCHAR* Frame, ULONG FrameLength,
                       BssDescriptor* d, const Rfd* Record) {
  // The fixed fields need the whole header and the 12 bytes behind it.
  if (FrameLength < kBeaconElements) return TRUE;
  NdisMoveMemory(d->Bssid, Frame + kMgmtAddress3, kMacAddressLength);
  d->BssidHolder = {d->Bssid, kMacAddressLength};
  NdisMoveMemory(d->Transmitter, Frame + kMgmtAddress2, kMacAddressLength);
  d->TransmitterHolder = {d->Transmitter, kMacAddressLength};

  const InfoElement ssid = MacFindInfoElement(Frame, FrameLength, kEidSsid, kVendorAny);
  d->SsidHolder.Data = d->Ssid;
  d->HiddenSsid = 0;
  // Tests the pointer and not the length: an SSID element that is present but empty must still set
  // the stored length to 0.
  if (ssid.Body != nullptr) {
    const ULONG length = CutTo(ssid.Length, kSsidMaxLength);
    if (length != 0) NdisMoveMemory(d->Ssid, ssid.Body, length);
    d->SsidHolder.Length = static_cast<USHORT>(length);
    d->HiddenSsid = MacIsHiddenSsid(ssid.Body, length) ? 1 : 0;
  }

  const InfoElement tim = MacFindInfoElement(Frame, FrameLength, kEidTim, kVendorAny);
  // The DTIM period is the second byte of the TIM body, behind the DTIM count, hence the minimum
  // of two.
  if (tim.Length >= 2) d->DtimPeriod = tim.Body[1];
  d->BeaconInterval = MacReadUshort(Frame + kBeaconInterval);
  ULONGLONG timestamp = 0;
  // Assembled byte by byte, lowest first, so neither alignment nor host byte order matters: bytes
  // 01 02 followed by zeros give 0x0201, or 513.
  for (ULONG i = 0; i < 8; ++i) timestamp |= static_cast<ULONGLONG>(Frame[kBeaconTimestamp + i]) << (8 * i);
  d->Timestamp = timestamp;

  const InfoElement ibss = MacFindInfoElement(Frame, FrameLength, kEidIbssParameterSet, kVendorAny);
  if (ibss.Length >= 2) d->AtimWindow = MacReadUshort(ibss.Body);
  d->Capability = MacReadUshort(Frame + kBeaconCapability);
  d->Channel = MacFrameChannel(Adapter, Frame, FrameLength);

  const InfoElement rates = MacFindInfoElement(Frame, FrameLength, kEidSupportedRates, kVendorAny);
  const ULONG rateCount = CutTo(rates.Length, kBssRatesRoom);
  if (rateCount != 0) NdisMoveMemory(d->Rates, rates.Body, rateCount);
  d->RatesHolder = {d->Rates, static_cast<USHORT>(rateCount)};

  // Without a receive record the three signal fields keep their earlier values.
  if (Record != nullptr) {
    RxFrameRecord record = HalFrameRecord(Record);
    d->SignalStrength = static_cast<UCHAR>(HalComputeSignalStrength(Adapter, &record));
    d->SignalQuality = static_cast<UCHAR>(HalComputeSignalQuality(Adapter, &record));
    d->InvalidSignal = record.Rssi >= kSignalInvalidMark ? 1 : 0;
  }

  const InfoElement ext = MacFindInfoElement(Frame, FrameLength, kEidExtendedRates, kVendorAny);
  const ULONG extCount = CutTo(ext.Length, kBssExtendedRatesRoom);
  if (extCount != 0) NdisMoveMemory(d->ExtendedRates, ext.Body, extCount);
  d->ExtendedRatesHolder = {d->ExtendedRates, static_cast<USHORT>(extCount)};

  // Comes after both rate sets are stored, because HalBssHasOfdmRates looks at the descriptor. In
  // 5 GHz mode the adapter's own mode settles it; otherwise OFDM rates or the mere presence of an
  // ERP element, even an empty one, make it G.
  if (Adapter->CurrentWirelessMode == kWirelessMode5GHz) {
    d->Mode = kBssMode5GHz;
  } else if (HalBssHasOfdmRates(d) ||
             MacFindInfoElement(Frame, FrameLength, kEidErpInformation, kVendorAny).Body != nullptr) {
    d->Mode = kBssModeG;
  } else {
    d->Mode = kBssModeB;
  }

  d->HasElement133 = MacFindInfoElement(Frame, FrameLength, kEid133, kVendorAny).Body != nullptr ? 1 : 0;

  d->VendorElementHolder = {d->VendorElement, 0};
  const InfoElement vendor = MacFindInfoElement(Frame, FrameLength, kEidVendor, kVendorStored);
  if (vendor.Length != 0) {
    const ULONG length = CutTo(vendor.Length, kBssVendorElementRoom);
    NdisMoveMemory(d->VendorElement, vendor.Body, length);
    d->VendorElementHolder.Length = static_cast<USHORT>(length);
  }

  ParseSecurityElement(Adapter, Frame, FrameLength, d);

  if (Adapter->SpectrumManagement) {
    MacFindInfoElement(Frame, FrameLength, kEidCountry, kVendorAny);
    MacFindInfoElement(Frame, FrameLength, kEidPowerConstraint, kVendorAny);
    // Channel switch and quiet elements are passed on just for the BSS the adapter is linked to,
    // so a neighbour's beacon does not reach those handlers from here.
    if (Adapter->LinkUp && MpEqualMemory(d->Bssid, Adapter->CurrentBssid, kMacAddressLength)) {
      MacReceiveChannelSwitch(Adapter, Frame, FrameLength);
      MacRecordQuietElement(Adapter, Frame, FrameLength);
    }
  }
  if (Adapter->QoS) MacCheckWmmElement(Adapter, Frame, FrameLength, d);

  // The subtraction cannot wrap, since the length check at the top guarantees more than a header.
  // A 300-byte frame stores 276 bytes; one of 1100 bytes has 1076 and is cut to 1024. This must
  // follow ParseSecurityElement, which empties the holder.
  const ULONG body = CutTo(FrameLength - kMgmtHeaderLength, kBssFrameBodyRoom);
  NdisMoveMemory(d->FrameBody, Frame + kMgmtHeaderLength, body);
  d->FrameBodyHolder = {d->FrameBody, static_cast<USHORT>(body)};
  return TRUE;
}

BssDescriptor* MacFindScanEntry(AdapterContext* Adapter, const UCHAR* Frame, ULONG FrameLength) {
  // Address 3 is read below and lies within the header.
  if (FrameLength < kMgmtHeaderLength) return nullptr;
  const UCHAR channel = MacFrameChannel(Adapter, Frame, FrameLength);
  for (ULONG i = 0; i < Adapter->ScanListCount; ++i) {
    BssDescriptor* e = &Adapter->ScanList[i];
    // Both must match, so one BSSID heard on two channels can have two entries. MpSsidEqual serves
    // here as a compare with lengths; an entry whose BSSID holder is empty does not match.
    if (MpSsidEqual(e->Bssid, e->BssidHolder.Length, Frame + kMgmtAddress3, kMacAddressLength) &&
        e->Channel == channel) {
      return e;
    }
  }
  return nullptr;
}

void MacTraceQosElement(const UCHAR*, ULONG) {}

void MacCheckWmmElement(AdapterContext* Adapter, const UCHAR* Frame, ULONG FrameLength, BssDescriptor*) {
  if (!Adapter->QoS) return;
  const InfoElement wmm = MacFindInfoElement(Frame, FrameLength, kEidVendor, kVendorWmm);
  if (wmm.Length != 0) MacTraceQosElement(wmm.Body, wmm.Length);
}

// Needed after a raw copy, when the holders still point into the source record and would follow
// its later changes or dangle once it is gone.
void MacRebaseBssHolders(BssDescriptor* d) {
  d->BssidHolder.Data = d->Bssid;
  d->SsidHolder.Data = d->Ssid;
  d->TransmitterHolder.Data = d->Transmitter;
  d->RatesHolder.Data = d->Rates;
  d->ExtendedRatesHolder.Data = d->ExtendedRates;
  d->FrameBodyHolder.Data = d->FrameBody;
  d->SecurityElementHolder.Data = d->SecurityElement;
  d->VendorElementHolder.Data = d->VendorElement;
}

// Copies upwards from the first record. Overlapping lists are therefore fine when Destination lies
// below Source, as when closing a gap; the other way round, records would be overwritten before
// they are read.
ULONG MacCopyBssList(BssDescriptor* Destination, const BssDescriptor* Source, ULONG Count) {
  for (ULONG i = 0; i < Count; ++i) {
    // With both lists the same, nothing is moved but the holders are still re-based, which mends
    // records that were moved as a block.
    if (Destination + i != Source + i) NdisMoveMemory(Destination + i, Source + i, sizeof(BssDescriptor));
    MacRebaseBssHolders(Destination + i);
  }
  return Count;
}
