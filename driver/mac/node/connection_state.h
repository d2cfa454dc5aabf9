// The station's connection group of AdapterContext: the authentication and
// association exchange (states, targets, time-outs, retry counters), the
// parameters copied from the BSS being joined, the rate sets learnt from
// it, the association answer kept for the association-information report,
// and the counters of the link supervision.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct SsidRecord {
  UCHAR Bytes[32];
  ULONG Length;
};

// MlmeState values of the connection (the survey's are in mgmt_state.h).
inline constexpr UCHAR kMlmeStateNone = 0;
inline constexpr UCHAR kMlmeStateInfrastructure = 2;
inline constexpr UCHAR kMlmeStateIbssStarted = 3;
inline constexpr UCHAR kMlmeStateIbssJoined = 4;
inline constexpr UCHAR kMlmeStateJoinWait = 8;

// AuthState and AssocState.
inline constexpr ULONG kAuthStateNone = 0;
inline constexpr ULONG kAuthStateWaitSeq2 = 1;
inline constexpr ULONG kAuthStateWaitSeq4 = 2;
inline constexpr ULONG kAssocStateNone = 0;
inline constexpr ULONG kAssocStateAssociating = 1;
inline constexpr ULONG kAssocStateReassociating = 2;

// The authentication status value the vendor OID answers.
inline constexpr ULONG kAuthStatusNone = 0;
inline constexpr ULONG kAuthStatusSent = 1;
inline constexpr ULONG kAuthStatusGaveUp = 2;
inline constexpr ULONG kAuthStatusSucceeded = 3;
inline constexpr ULONG kAuthStatusPrivacyRefused = 4;

inline constexpr ULONG kConnectionRateRoom = 32;  // combined supported and extended rates
inline constexpr UCHAR kRetryLimit = 10;
inline constexpr ULONG kLinkWindowRoom = 16;

struct ConnectionState {
  ULONG AuthState;
  UCHAR AuthTarget[6];
  USHORT AuthAlgorithm;
  ULONG AuthTimeoutMs;
  UCHAR AuthRetryCount;
  ULONG AuthStatusValue;
  ULONG AssocState;
  UCHAR AssocTarget[6];
  USHORT AssocCapability;
  USHORT AssocListenInterval;
  ULONG AssocTimeoutMs;
  UCHAR AssocRetryCount;
  USHORT AssociationId;
  UCHAR AuthSentForRoaming;  // an authentication went out (read by roaming)

  // Copied from the BSS by the join.
  USHORT CurrentBssidLength;
  UCHAR PeerAddress[6];  // transmitter of the joined BSS's frames
  USHORT JoinBeaconInterval;
  USHORT DtimPeriodOfBss;
  USHORT AtimWindow;  // of the BSS joined or the IBSS started
  UCHAR ShortPreambleAllowed;
  UCHAR BssBasicRates[kConnectionRateRoom];
  USHORT BssBasicRateCount;
  UCHAR JoinRates[kConnectionRateRoom];  // the join target's combined rates
  USHORT JoinRateCount;
  UCHAR CurrentRateSet[kConnectionRateRoom];  // rates in use (bit 7: basic)
  USHORT CurrentRateSetCount;
  UCHAR BssHasElement133;
  UCHAR CurrentNetworkIsIbss;
  UCHAR OwnIbssStarted;
  UCHAR PrivacyAllowed;
  UCHAR ReconnectTargetFound;
  UCHAR ReconnectPreviousBssid[6];
  USHORT ReconnectPreviousBssidLength;
  SsidRecord ReconnectPreviousSsid;
  UCHAR PowerSaveOn;      // PowerSaveMode is not 0 (set by the network start)
  UCHAR DozeRequested;
  UCHAR DeferredApStart;  // the access point starts when the survey ends
  ULONG IbssBeaconCount;
  UCHAR TurboState;  // 0x11 turbo on, 0x10 off, 0 not with this BSS
  UCHAR PeerHasChipMakerElement;  // the IBSS peer beacons with the chip maker's type 2 element
  UCHAR DualBandWalkActive;
  UCHAR CfPollable;
  UCHAR EssCapable;

  // The last (re)association response, for the association information.
  USHORT AssocInfoCapability;
  USHORT AssocInfoStatus;
  USHORT AssocInfoAid;
  UCHAR AssocInfoRates[kConnectionRateRoom];
  USHORT AssocInfoRateCount;

  // Link supervision: beacons of the joined BSS since the last step, the
  // windows of slots (beacons, directed frames received, packets handed to
  // the send handler, transmit retries; the last two with the counters seen
  // at the last step), the step counter and the reconnect back-off.
  ULONG LinkBeaconCount;
  ULONGLONG LinkActivityBeacons;
  ULONG LinkBeaconWindow[kLinkWindowRoom];
  ULONG LinkRxWindow[kLinkWindowRoom];
  ULONG LinkSendWindow[kLinkWindowRoom];
  ULONG LinkRetryWindow[kLinkWindowRoom];
  ULONGLONG LinkSendSeen;
  ULONGLONG LinkRetrySeen;
  ULONG LinkStepCounter;
  ULONG ReconnectBackoff;
  ULONG DirectedFrameBaseline;
  ULONG LinkStateRingIndex;
};
