// The own IBSS: its start with a new BSSID (or the one it had), its
// beaconing, and the beacons of the other stations of the same SSID, which
// confirm the link or make the adapter merge into an older IBSS.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;
struct Rfd;

struct IbssStartParameters {
  UCHAR Start;  // must be non-zero
  USHORT BeaconInterval;
  USHORT DtimPeriod;
  USHORT AtimWindow;
  USHORT Capability;
  const UCHAR* BasicRates;
  ULONG BasicRateCount;
  const UCHAR* Rates;
  ULONG RateCount;
  UCHAR Channel;
};

// 02:7A followed by the low 32 bits of the system time, most significant
// byte first.
void MacMakeIbssBssid(UCHAR* Bssid);
// FALSE when the start flag is 0.
BOOLEAN MacStartIbss(AdapterContext* Adapter, const IbssStartParameters* Parameters);
// Whether the configuration asks for a protected IBSS: WEP on, a default
// key installed, or CKIP.
BOOLEAN MacIbssPrivacyWanted(const AdapterContext* Adapter);
// The own IBSS of the configuration, started when no network of the SSID
// answered: the configured beacon interval and ATIM window, the adapter's
// rates, `Capability`, on HomeChannel; from then on the current network is
// an IBSS, and with ConnectedOnIBSS the media is connected. Caller holds
// AdapterLock.
void MacStartConfiguredIbss(AdapterContext* Adapter, USHORT Capability);
void MacStartIbssBeaconing(AdapterContext* Adapter);
// TRUE when the frame was an IBSS beacon of the own SSID in an IBSS state.
BOOLEAN MacIbssBeaconReceived(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length, ULONGLONG ReceiveTsf,
                              Rfd* Record);
