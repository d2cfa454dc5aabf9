// The station's connection: the requests it sends (authentication,
// association and reassociation, disassociation, the empty data frame of
// the link check), BSS selection and the connect to an SSID, the join of a
// BSS with its beacon wait, the network start, the first connect at
// initialisation and the stop at halt, and the receive side of the
// exchange (beacons by connection state, authentication and association
// answers, deauthentication and disassociation) with its time-outs and
// retries.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;
struct BssDescriptor;
struct Rfd;

// Authentication algorithms.
inline constexpr USHORT kAuthAlgorithmOpen = 0;
inline constexpr USHORT kAuthAlgorithmSharedKey = 1;
// Time-outs of the requests (ms): normal, and during the dual-band walk.
inline constexpr ULONG kRequestTimeoutMs = 2000;
inline constexpr ULONG kWalkRequestTimeoutMs = 400;
inline constexpr ULONG kJoinTimeoutMs = 1500;
// Reason codes the station sends.
inline constexpr USHORT kReasonLeaving = 8;
inline constexpr USHORT kReasonMicFailure = 14;
// Request kinds of MacIsRequestPermitted.
inline constexpr ULONG kRequestAuthentication = 3;

// Outgoing requests. Each allocates a management frame and sends it with
// MpSendManagementFrame; FALSE when no frame was free (the time-out is
// recorded all the same).
BOOLEAN MacIsRequestPermitted(AdapterContext* Adapter, ULONG Kind, const UCHAR* Address, BOOLEAN* Refused);
// Authentication sequence 1; *Refused = 1 for an algorithm above 1. A zero
// destination records the request and arms the time-out but sends nothing.
BOOLEAN MacSendAuthentication(AdapterContext* Adapter, const UCHAR* Destination, USHORT Algorithm,
                              ULONG TimeoutMs, BOOLEAN* Refused);
// The rates the (re)association request offers (supported then extended
// rates, not yet split): the card's own with UseLocalRateSetting 1, else
// the joined BSS's: the combined rates the dual-band join recorded, or the
// BSS rate set taken from the joined BSS's beacon.
ULONG MacAssociationRequestRates(const AdapterContext* Adapter, const UCHAR** Rates);
BOOLEAN MacSendAssociationRequest(AdapterContext* Adapter, const UCHAR* Destination, ULONG TimeoutMs,
                                  USHORT Capability, USHORT ListenInterval, BOOLEAN Reassociation);
BOOLEAN MacSendReassociationRequest(AdapterContext* Adapter, const UCHAR* Destination, ULONG TimeoutMs,
                                    USHORT Capability, USHORT ListenInterval);
// To CurrentBssid the link is dropped too.
BOOLEAN MacSendDisassociation(AdapterContext* Adapter, const UCHAR* Destination, USHORT Reason);

// Selection: 1 found (*Entry into the ScanList, HomeChannel set), 0 none
// and an IBSS may start, 2 none in infrastructure mode (or CurrentBssid met
// with StopAtCurrent). Entry may be null.
ULONG MacSelectBss(AdapterContext* Adapter, const UCHAR* Ssid, ULONG SsidLength, BOOLEAN StopAtCurrent,
                   BssDescriptor** Entry = nullptr);
BOOLEAN MacConnectToSsid(AdapterContext* Adapter, const UCHAR* Ssid, ULONG SsidLength);
// IdleOnly: the link reset alone (the survey's variant); else the whole
// network start from the configuration.
void MacStartNetwork(AdapterContext* Adapter, BOOLEAN IdleOnly);
// The first connection attempt, as initialisation's last networking step:
// the access point started, or a survey (NDIS 5.0: one that connects to
// the configured SSID when it ends); then the protection check armed.
// Called without AdapterLock.
void MacInitialConnect(AdapterContext* Adapter);

// The join of a chosen BSS: its parameters into the adapter, the radio on
// its channel, then the wait for its beacon (1,500 ms).
BOOLEAN MacJoinBss(AdapterContext* Adapter, const BssDescriptor* Entry, const UCHAR* Rates, ULONG RateCount,
                   UCHAR Channel);
// The join's steps without the beacon wait; FALSE during a survey.
BOOLEAN MacPrepareInfraJoin(AdapterContext* Adapter, const BssDescriptor* Entry, const UCHAR* Rates,
                            ULONG RateCount);
// Authentication of an infrastructure BSS without the beacon wait.
BOOLEAN MacStartAuthentication(AdapterContext* Adapter, const BssDescriptor* Entry);
// TRUE when the BSS's rates hold 22 Mb/s, else its capability's PBCC bit.
BOOLEAN MacBssUsesPbcc(const BssDescriptor* Entry);

// HomeChannel = the channel of the plan that suits the mode and is least
// used by the BSSs reported (neighbours weighted by distance); the first
// of equal ones.
void MacPickLeastUsedChannel(AdapterContext* Adapter, UCHAR Mode);

// Receive side.
void MacDispatchBeacon(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length, ULONGLONG ReceiveTsf,
                       Rfd* Record);
BOOLEAN MacJoinBeaconReceived(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length, Rfd* Record);
BOOLEAN MacInfraBeaconReceived(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length, Rfd* Record);
void MacAuthenticateAfterJoin(AdapterContext* Adapter);
void MacReceiveAuthentication(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length);
// Status 0 success, 2 time-out, 3 refused.
BOOLEAN MacAuthenticationDone(AdapterContext* Adapter, ULONG Status);
void MacToggleSharedKey(AdapterContext* Adapter);
void MacReceiveAssociationResponse(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length);
BOOLEAN MacRetryAssociation(AdapterContext* Adapter, ULONG Status);
// FALSE when the BSS's basic rates were all excluded and the connection
// was restarted with long preamble.
BOOLEAN MacAdoptBssRates(AdapterContext* Adapter, BOOLEAN FromJoin);
void MacReceiveDeauthentication(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length);
void MacReceiveDisassociation(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length);

// TRUE from the join until authentication and association (not a
// reassociation) are over.
BOOLEAN MacIsJoinInProgress(AdapterContext* Adapter);
// The channel the station works on and returns to (HomeChannel); the
// configured channel while no network has chosen one yet.
UCHAR MacGetHomeChannel(AdapterContext* Adapter);
