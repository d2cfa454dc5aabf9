// Management frames and information elements: the frame-control bytes and
// element ids the MAC uses, the header writer, the element appender and the
// element finder that knows where each frame kind's elements begin, and the
// small predicates on SSIDs, addresses and rates that builders and parsers
// share.
#pragma once

#include <cstddef>

#include "driver/miniport/core/frame_buffers.h"
#include "driver/miniport/rx/rx_frame.h"  // kMacAddressLength
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

inline constexpr ULONG kMgmtHeaderLength = 24;
inline constexpr ULONG kSsidMaxLength = 32;

// Frame-control type/subtype bytes (protocol-version bits 0-1 clear).
inline constexpr UCHAR kFcAssocRequest = 0x00;
inline constexpr UCHAR kFcAssocResponse = 0x10;
inline constexpr UCHAR kFcReassocRequest = 0x20;
inline constexpr UCHAR kFcReassocResponse = 0x30;
inline constexpr UCHAR kFcProbeRequest = 0x40;
inline constexpr UCHAR kFcProbeResponse = 0x50;
inline constexpr UCHAR kFcBeacon = 0x80;
inline constexpr UCHAR kFcDisassociation = 0xA0;
inline constexpr UCHAR kFcAuthentication = 0xB0;
inline constexpr UCHAR kFcDeauthentication = 0xC0;
inline constexpr UCHAR kFcAction = 0xD0;
inline constexpr UCHAR kFcPsPoll = 0xA4;
inline constexpr UCHAR kFcData = 0x08;
inline constexpr UCHAR kFcNullFunction = 0x48;
inline constexpr UCHAR kFcVersionBits = 0x03;

// Frame-control flags byte.
inline constexpr UCHAR kFcFlagToDs = 0x01;
inline constexpr UCHAR kFcFlagPowerManagement = 0x10;
inline constexpr UCHAR kFcFlagProtected = 0x40;

// Header offsets.
inline constexpr ULONG kMgmtAddress1 = 4;
inline constexpr ULONG kMgmtAddress2 = 10;
inline constexpr ULONG kMgmtAddress3 = 16;
inline constexpr ULONG kMgmtSequence = 22;

// Beacon and probe-response fixed fields.
inline constexpr ULONG kBeaconTimestamp = 24;
inline constexpr ULONG kBeaconInterval = 32;
inline constexpr ULONG kBeaconCapability = 34;
inline constexpr ULONG kBeaconElements = 36;

// Element ids.
inline constexpr UCHAR kEidSsid = 0;
inline constexpr UCHAR kEidSupportedRates = 1;
inline constexpr UCHAR kEidDsParameterSet = 3;
inline constexpr UCHAR kEidTim = 5;
inline constexpr UCHAR kEidIbssParameterSet = 6;
inline constexpr UCHAR kEidCountry = 7;
inline constexpr UCHAR kEidPowerConstraint = 32;
inline constexpr UCHAR kEidPowerCapability = 33;
inline constexpr UCHAR kEidTpcRequest = 34;
inline constexpr UCHAR kEidTpcReport = 35;
inline constexpr UCHAR kEidSupportedChannels = 36;
inline constexpr UCHAR kEidChannelSwitch = 37;
inline constexpr UCHAR kEidMeasurementRequest = 38;
inline constexpr UCHAR kEidMeasurementReport = 39;
inline constexpr UCHAR kEidQuiet = 40;
inline constexpr UCHAR kEidErpInformation = 42;
inline constexpr UCHAR kEidRsn = 48;
inline constexpr UCHAR kEidExtendedRates = 50;
inline constexpr UCHAR kEid133 = 133;
inline constexpr UCHAR kEidCisco = 149;
inline constexpr UCHAR kEidVendor = 221;

// Vendor element kinds of MacFindInfoElement (0: any element with the id).
inline constexpr ULONG kVendorAny = 0;
inline constexpr ULONG kVendorWpa = 1;         // 00 50 F2 01
inline constexpr ULONG kVendorWmm = 2;         // 00 50 F2 02
inline constexpr ULONG kVendorChipMaker1 = 3;  // 02 7A 5C 01
inline constexpr ULONG kVendorChipMaker2 = 4;  // 02 7A 5C 02
inline constexpr ULONG kVendorStored = 5;      // 00 50 F2 04
inline constexpr ULONG kVendorKinds = 6;
inline constexpr ULONG kVendorPatternLength = 4;

// Capability bits.
inline constexpr USHORT kCapabilityEss = 0x0001;
inline constexpr USHORT kCapabilityIbss = 0x0002;
inline constexpr USHORT kCapabilityPrivacy = 0x0010;
inline constexpr USHORT kCapabilityShortPreamble = 0x0020;
inline constexpr USHORT kCapabilityShortSlot = 0x0400;

// An element's body found in a frame: {none, 0} when absent.
struct InfoElement {
  const UCHAR* Body;
  ULONG Length;
};

// Writes the 24-byte header (flags 0; duration and sequence control left
// for the send path) and sets the frame length to 24. A null destination
// or BSSID writes zeros. The length arguments are not used.
void MacBuildMgmtHeader(AdapterContext* Adapter, FrameBuffer* Frame, UCHAR TypeSubtype,
                        const UCHAR* Destination, ULONG DestinationLength, const UCHAR* Bssid,
                        ULONG BssidLength);
// Appends id, length byte and body (zeros for a null body) and returns the
// element's size. The caller appends only what fits.
ULONG MacAppendInfoElement(AdapterContext* Adapter, FrameBuffer* Frame, UCHAR Id, const UCHAR* Body,
                           ULONG BodyLength);
// The first element with the id (and, for kinds 1-5, the kind's first four
// body bytes) among the frame's elements; only elements wholly inside the
// frame are found, and a malformed length ends the search.
InfoElement MacFindInfoElement(const UCHAR* Frame, ULONG FrameLength, UCHAR Id, ULONG VendorKind);
// Offset of the frame's elements from its first byte; FALSE for frames that
// have no searchable elements.
BOOLEAN MacElementsOffset(const UCHAR* Frame, ULONG FrameLength, ULONG* Offset);
// Debug hook on an element body: does nothing.
void MacTraceElement(const UCHAR* Body, ULONG Length);

BOOLEAN MacIsWildcardSsid(const UCHAR* Ssid, ULONG Length);
BOOLEAN MacIsSsidUnprintable(const UCHAR* Ssid, ULONG Length);
BOOLEAN MacIsHiddenSsid(const UCHAR* Ssid, ULONG Length);
BOOLEAN MacIsHiddenSsidFrame(const UCHAR* Frame, ULONG FrameLength);
BOOLEAN MacIsAllZero(const UCHAR* Bytes, ULONG Length);
// Equal non-zero lengths and equal bytes.
BOOLEAN MpSsidEqual(const UCHAR* A, ULONG LengthA, const UCHAR* B, ULONG LengthB);
// The channel when it is in the adapter's scan channel list, else -1.
LONG MacFindScanChannel(AdapterContext* Adapter, UCHAR Channel);
// Copies the basic rates (bit 7 set) in order; *Count becomes their number.
void MacExtractBasicRates(UCHAR* Out, USHORT* Count, const UCHAR* Rates, ULONG RateCount);
// The hardware rate index of the rate plus one.
UCHAR MacGetTxRateCode(UCHAR Rate);

// Little-endian field access in frame bytes.
inline USHORT MacReadUshort(const UCHAR* p) { return static_cast<USHORT>(p[0] | (p[1] << 8)); }
inline void MacWriteUshort(UCHAR* p, USHORT v) {
  p[0] = static_cast<UCHAR>(v);
  p[1] = static_cast<UCHAR>(v >> 8);
}
