// The adapter's own beacon, of its access point or its IBSS: the frame,
// built into the standby one of the two beacon buffers; its load into the
// beacon ring's descriptor, after which the two buffers swap roles; the
// start of beaconing in the chip's network type; and the reload at the
// chip's beacon interrupt. The capability and the rate and security
// elements of the own network, which the probe response shares.
//
// Every call runs with AdapterLock held.
#pragma once

#include "driver/miniport/core/frame_buffers.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Bits 2-3 of the chip's network type register (RegNetworkType): the kind
// of network the chip runs (1 an IBSS, 2 an infrastructure link, 3 an
// access point).
inline constexpr UCHAR kNetworkTypeKindMask = 0x0C;
inline constexpr UCHAR kNetworkTypeIbss = 0x04;
inline constexpr UCHAR kNetworkTypeAccessPoint = 0x0C;

// The beacon interrupt: the chip is about to send the next beacon.
inline constexpr USHORT kInterruptBeaconDue = 0x2000;

// The beacon in the current beacon buffer (the one not on the air), and
// the DTIM count stepped after an access point's TIM.
void MacBuildBeacon(AdapterContext* Adapter);
// The current beacon buffer into the beacon ring's descriptor, handed to
// the chip; then the other buffer becomes the current one and no beacon is
// pending.
void MacLoadBeaconDescriptor(AdapterContext* Adapter);
// Marks a beacon pending, loads it and, unless the radio is off, sets the
// chip's network kind (access point or IBSS). TRUE.
BOOLEAN MacStartBeaconing(AdapterContext* Adapter);
// The beacon interrupt: an access point rebuilds and reloads its beacon
// before every one (its TIM and DTIM count current); an IBSS reloads only
// a pending one.
void MacBeaconInterrupt(AdapterContext* Adapter);

// The capability field of the own beacon and probe response (the beacon
// may add Short Slot Time to it).
USHORT MacOwnCapability(const AdapterContext* Adapter);
// An element appended only when it fits within Room bytes of the frame.
void MacAppendElementWithin(AdapterContext* Adapter, FrameBuffer* Frame, ULONG Room, UCHAR Id,
                            const UCHAR* Body, ULONG Length);
// The SSID, the rate elements and the DS Parameter Set (the home channel)
// of the own network.
void MacAppendOwnNetworkElements(AdapterContext* Adapter, FrameBuffer* Frame, ULONG Room);
// The IBSS Parameter Set with the ATIM window.
void MacAppendIbssParameterSet(AdapterContext* Adapter, FrameBuffer* Frame, ULONG Room);
// Supported Rates with the first eight of the BSS rate set and Extended
// Supported Rates with the rest in 802.11b/g mode, else all in one.
void MacAppendOwnRates(AdapterContext* Adapter, FrameBuffer* Frame, ULONG Room);
// The own security element when one is set: an RSN body as the RSN
// element, a WPA body as the vendor element.
void MacAppendOwnSecurityElement(AdapterContext* Adapter, FrameBuffer* Frame, ULONG Room);
