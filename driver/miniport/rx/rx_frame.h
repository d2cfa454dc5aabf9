// Reading the 802.11 header of a received frame: frame-control fields,
// the four addresses, sequence and fragment numbers, and the address kinds
// the receive path sorts by. The callers make sure the bytes they read are
// inside the frame.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

inline constexpr ULONG kDot11HeaderLength = 24;
inline constexpr ULONG kDot11ControlHeaderLength = 10;  // frame control, duration, address 1
inline constexpr ULONG kDot11FourAddressExtra = 6;
inline constexpr ULONG kFcsLength = 4;
inline constexpr ULONG kLlcSnapLength = 8;
inline constexpr ULONG kEthernetHeaderLength = 14;
inline constexpr ULONG kMacAddressLength = 6;

// Frame types (frame-control bits 2-3).
inline constexpr UCHAR kFrameTypeManagement = 0;
inline constexpr UCHAR kFrameTypeControl = 1;
inline constexpr UCHAR kFrameTypeData = 2;

// Subtypes the receive path names.
inline constexpr UCHAR kSubtypeAssocRequest = 0;
inline constexpr UCHAR kSubtypeAssocResponse = 1;
inline constexpr UCHAR kSubtypeReassocRequest = 2;
inline constexpr UCHAR kSubtypeReassocResponse = 3;
inline constexpr UCHAR kSubtypeProbeRequest = 4;
inline constexpr UCHAR kSubtypeProbeResponse = 5;
inline constexpr UCHAR kSubtypeBeacon = 8;
inline constexpr UCHAR kSubtypeAtim = 9;
inline constexpr UCHAR kSubtypeDisassoc = 10;
inline constexpr UCHAR kSubtypeAuthentication = 11;
inline constexpr UCHAR kSubtypeDeauthentication = 12;
inline constexpr UCHAR kSubtypeAction = 13;
inline constexpr UCHAR kSubtypePsPoll = 10;
inline constexpr UCHAR kSubtypeRts = 11;
inline constexpr UCHAR kSubtypeCts = 12;
inline constexpr UCHAR kSubtypeAck = 13;
inline constexpr UCHAR kSubtypeCfEnd = 14;
inline constexpr UCHAR kSubtypeCfEndAck = 15;
inline constexpr UCHAR kSubtypeData = 0;
inline constexpr UCHAR kSubtypeNullFunction = 4;

// Frame-control flags (second byte).
inline constexpr UCHAR kFlagToDs = 0x01;
inline constexpr UCHAR kFlagFromDs = 0x02;
inline constexpr UCHAR kFlagMoreFragments = 0x04;
inline constexpr UCHAR kFlagRetry = 0x08;
inline constexpr UCHAR kFlagPowerManagement = 0x10;
inline constexpr UCHAR kFlagMoreData = 0x20;
inline constexpr UCHAR kFlagProtected = 0x40;

inline UCHAR Dot11Version(const UCHAR* f) { return f[0] & 0x03; }
inline UCHAR Dot11Type(const UCHAR* f) { return (f[0] >> 2) & 0x03; }
inline UCHAR Dot11Subtype(const UCHAR* f) { return f[0] >> 4; }
inline bool Dot11IsData(const UCHAR* f) { return Dot11Type(f) == kFrameTypeData; }
inline bool Dot11IsManagement(const UCHAR* f) { return Dot11Type(f) == kFrameTypeManagement; }
inline bool Dot11IsControl(const UCHAR* f) { return Dot11Type(f) == kFrameTypeControl; }
inline bool Dot11Flag(const UCHAR* f, UCHAR flag) { return (f[1] & flag) != 0; }
inline bool Dot11IsMgmtSubtype(const UCHAR* f, UCHAR subtype) {
  return Dot11IsManagement(f) && Dot11Subtype(f) == subtype;
}

inline const UCHAR* Dot11Address1(const UCHAR* f) { return f + 4; }
inline const UCHAR* Dot11Address2(const UCHAR* f) { return f + 10; }
inline const UCHAR* Dot11Address3(const UCHAR* f) { return f + 16; }
inline const UCHAR* Dot11Address4(const UCHAR* f) { return f + 24; }
inline USHORT Dot11Sequence(const UCHAR* f) { return static_cast<USHORT>((f[22] | f[23] << 8) >> 4); }
inline UCHAR Dot11Fragment(const UCHAR* f) { return f[22] & 0x0F; }

// The least header a frame of this type must carry before any of its
// fields are read: frame control, duration and address 1 for control
// frames, the 24-byte header for the others.
inline ULONG Dot11MinimumHeader(const UCHAR* f) {
  return Dot11IsControl(f) ? kDot11ControlHeaderLength : kDot11HeaderLength;
}

inline bool MpAddressEqual(const UCHAR* a, const UCHAR* b) {
  for (ULONG i = 0; i < kMacAddressLength; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}
// All six bytes 0xFF.
inline BOOLEAN MpIsBroadcastAddress(const UCHAR* Address) {
  for (ULONG i = 0; i < kMacAddressLength; ++i) {
    if (Address[i] != 0xFF) return FALSE;
  }
  return TRUE;
}
// Group bit set.
inline BOOLEAN MpIsGroupAddress(const UCHAR* Address) { return (Address[0] & 0x01) != 0; }
// Group bit set and not broadcast.
inline BOOLEAN MpIsMulticastAddress(const UCHAR* Address) {
  return MpIsGroupAddress(Address) && !MpIsBroadcastAddress(Address);
}
