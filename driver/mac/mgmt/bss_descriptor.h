// What the MAC knows of one BSS it has heard (BssDescriptor, filled from a
// beacon or probe response by MacParseBeacon), and the three lists of them
// the adapter keeps: the survey's working ScanList, the AgedBssList that
// outlives surveys (one age per entry) and the ReportedBssList the BSSID
// list query answers from.
//
// The variable parts live inside the record and are reached through
// holders {pointer into the record, length}; a copy re-bases its holders
// (MacCopyBssList), so a record is never copied with plain assignment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/miniport/core/frame_buffers.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;
struct Rfd;

inline constexpr ULONG kBssRatesRoom = 40;
inline constexpr ULONG kBssExtendedRatesRoom = 43;
inline constexpr ULONG kBssFrameBodyRoom = 1024;
inline constexpr ULONG kBssSecurityElementRoom = 63;
inline constexpr ULONG kBssVendorElementRoom = 255;
inline constexpr ULONG kBssListEntries = 100;

// The mode byte of a descriptor.
inline constexpr UCHAR kBssMode5GHz = 1;
inline constexpr UCHAR kBssModeB = 2;
inline constexpr UCHAR kBssModeG = 4;

// Ages of the AgedBssList: an entry heard in a survey starts at 4.
inline constexpr UCHAR kBssAgeHeard = 4;

struct BssDescriptor {
  UCHAR Bssid[6];
  FrameBuffer BssidHolder;
  UCHAR Ssid[32];
  FrameBuffer SsidHolder;
  USHORT BeaconInterval;
  USHORT DtimPeriod;
  alignas(8) ULONGLONG Timestamp;  // 8-aligned in both widths
  USHORT AtimWindow;
  USHORT Capability;
  UCHAR Channel;
  UCHAR SignalStrength;  // 0-100
  UCHAR SignalQuality;
  UCHAR HiddenSsid;
  UCHAR HasElement133;
  UCHAR SurveyMark;
  UCHAR Transmitter[6];
  FrameBuffer TransmitterHolder;
  UCHAR Rates[kBssRatesRoom];
  FrameBuffer RatesHolder;  // Length: the rate count
  UCHAR Mode;
  UCHAR ExtendedRates[kBssExtendedRatesRoom];
  FrameBuffer ExtendedRatesHolder;
  UCHAR FrameBody[kBssFrameBodyRoom];
  FrameBuffer FrameBodyHolder;
  UCHAR SecurityElementValid;
  UCHAR SecurityElement[kBssSecurityElementRoom];
  FrameBuffer SecurityElementHolder;
  UCHAR PreAuthentication;
  UCHAR InvalidSignal;
  UCHAR VendorElement[kBssVendorElementRoom + 1];
  FrameBuffer VendorElementHolder;
};
// One layout in both widths: the holders are 16 bytes whatever the pointer
// width (FrameBuffer).
static_assert(sizeof(BssDescriptor) == 1640);
static_assert(offsetof(BssDescriptor, Bssid) == 0);
static_assert(offsetof(BssDescriptor, BssidHolder) == 8);
static_assert(offsetof(BssDescriptor, Ssid) == 24);
static_assert(offsetof(BssDescriptor, SsidHolder) == 56);
static_assert(offsetof(BssDescriptor, BeaconInterval) == 72);
static_assert(offsetof(BssDescriptor, DtimPeriod) == 74);
static_assert(offsetof(BssDescriptor, Timestamp) == 80);
static_assert(offsetof(BssDescriptor, AtimWindow) == 88);
static_assert(offsetof(BssDescriptor, Capability) == 90);
static_assert(offsetof(BssDescriptor, Channel) == 92);
static_assert(offsetof(BssDescriptor, SurveyMark) == 97);
static_assert(offsetof(BssDescriptor, Transmitter) == 98);
static_assert(offsetof(BssDescriptor, TransmitterHolder) == 104);
static_assert(offsetof(BssDescriptor, Rates) == 120);
static_assert(offsetof(BssDescriptor, RatesHolder) == 160);
static_assert(offsetof(BssDescriptor, Mode) == 176);
static_assert(offsetof(BssDescriptor, ExtendedRates) == 177);
static_assert(offsetof(BssDescriptor, ExtendedRatesHolder) == 224);
static_assert(offsetof(BssDescriptor, FrameBody) == 240);
static_assert(offsetof(BssDescriptor, FrameBodyHolder) == 1264);
static_assert(offsetof(BssDescriptor, SecurityElementValid) == 1280);
static_assert(offsetof(BssDescriptor, SecurityElement) == 1281);
static_assert(offsetof(BssDescriptor, SecurityElementHolder) == 1344);
static_assert(offsetof(BssDescriptor, PreAuthentication) == 1360);
static_assert(offsetof(BssDescriptor, InvalidSignal) == 1361);
static_assert(offsetof(BssDescriptor, VendorElement) == 1362);
static_assert(offsetof(BssDescriptor, VendorElementHolder) == 1624);

// Parses a beacon or probe response (24-byte header first) into the
// descriptor, reading the receive record for the signal; TRUE always.
// Caller holds AdapterLock.
BOOLEAN MacParseBeacon(AdapterContext* Adapter, const UCHAR* Frame, ULONG FrameLength,
                       BssDescriptor* Descriptor, const Rfd* Record);
// The ScanList entry with the frame's BSSID (address 3) and channel (DS
// Parameter Set, else the tuned channel), or null.
BssDescriptor* MacFindScanEntry(AdapterContext* Adapter, const UCHAR* Frame, ULONG FrameLength);
// The frame's channel: its DS Parameter Set, else the tuned channel.
UCHAR MacFrameChannel(AdapterContext* Adapter, const UCHAR* Frame, ULONG FrameLength);
// With QoS set, hands the WMM element to the (empty) QoS trace.
void MacCheckWmmElement(AdapterContext* Adapter, const UCHAR* Frame, ULONG FrameLength,
                        BssDescriptor* Descriptor);
void MacTraceQosElement(const UCHAR* Body, ULONG Length);
// Points every holder of the descriptor at its own storage (lengths kept).
void MacRebaseBssHolders(BssDescriptor* Descriptor);
// Copies Count records with their holders re-based; returns Count.
ULONG MacCopyBssList(BssDescriptor* Destination, const BssDescriptor* Source, ULONG Count);
