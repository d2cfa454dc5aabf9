// The MAC management's group of AdapterContext: the MLME state, the own
// network's SSID, the three BSS lists, the security and vendor elements the
// frame builders carry, and the survey's parameters and bookkeeping.
#pragma once

#include "driver/mac/scan/band_switch.h"
#include "driver/mac/scan/blocked_channels.h"
#include "driver/mac/mgmt/bss_descriptor.h"
#include "driver/mac/node/connection_state.h"
#include "driver/mac/security/security_element.h"
#include "driver/mac/dot11h/dot11h_state.h"
#include "platform/kernel/ndis/ndis_types.h"

// MlmeState values the survey reads and sets.
inline constexpr UCHAR kMlmeStateIdle = 1;
inline constexpr UCHAR kMlmeStateScan = 5;  // a scanning state for every test, never set
inline constexpr UCHAR kMlmeStatePassiveScan = 6;
inline constexpr UCHAR kMlmeStateActiveScan = 7;

inline constexpr ULONG kSurveyChannelRoom = 162;
inline constexpr ULONG kExtraVendorElementRoom = 100;
inline constexpr ULONG kPeriodicScanSlots = 60;

// Survey defaults (ms).
inline constexpr ULONG kScanMinChTimeDefault = 60;
inline constexpr ULONG kScanMaxChTimeDefault = 200;


struct SurveyState {
  SsidRecord DesiredSsid;       // used in directed probe requests
  UCHAR BssidFilter[6];         // address 3 of the probe requests when set
  ULONG BssidFilterLength;
  UCHAR ScanType;               // 0 active, otherwise passive
  UCHAR ChannelCount;
  UCHAR VisitOrder[kSurveyChannelRoom];  // channels in visiting order
  UCHAR VisitIndex;             // channels visited so far
  ULONG MinDwell;
  ULONG MaxDwell;
  UCHAR Step;                   // 0 next channel, 1 wait for the switch, probe and dwell
  UCHAR ConnectAfter;
  UCHAR SavedMlmeState;
  UCHAR AbortRequest;
  UCHAR TwoPass;
  UCHAR Pass;
  UCHAR SecondPassMarker;
  UCHAR BandProgress;
  UCHAR SavedHomeChannel;
  UCHAR SavedWirelessMode;
  UCHAR SavedTxRate;            // the current TX rate as the survey began
  UCHAR DirectedByOid;          // a directed scan asked by OID_ZX_SCAN_SSID
  UCHAR ReconnectSelected;      // the reconnect countdown's last selection found a BSS
};

struct MgmtState : ConnectionState, BlockedChannelState, SpectrumState {
  UCHAR MlmeState;
  ULONG ServiceState;
  SsidRecord CurrentSsid;
  SsidRecord LastPrintableSsid;

  // The three lists (BssListLock guards their merge and copies).
  BssDescriptor ScanList[kBssListEntries];
  UCHAR ScanListCount;
  BssDescriptor AgedBssList[kBssListEntries];
  UCHAR AgedBssAge[kBssListEntries];
  UCHAR AgedBssListCount;
  BssDescriptor ReportedBssList[kBssListEntries];
  UCHAR ReportedBssListCount;

  // The last security element of a BSS that passed the WPA or RSN check.
  UCHAR ApSecurityElement[kBssSecurityElementRoom];
  FrameBuffer ApSecurityElementHolder;
  // The own security element (WPA or RSN body) and its flags.
  UCHAR OwnSecurityElement[kOwnElementBufferBytes];
  USHORT OwnSecurityElementLength;
  UCHAR OwnSecurityElementSet;
  UCHAR OwnSecurityElementRsn;
  // The extra vendor element of probe and association requests.
  UCHAR ExtraVendorElement[kExtraVendorElementRoom];
  UCHAR ExtraVendorElementLength;
  UCHAR ExtraVendorElementSet;
  // Sequence numbers are stamped by the MAC into the frames it builds.
  UCHAR SequenceNumbering;
  // A beacon was built to go on the air and is not in the beacon ring's
  // descriptor yet.
  UCHAR BeaconPending;

  SurveyState Survey;
  // The band switch and the dual-band candidate walk.
  BandSwitchState BandSwitch;
  // Reconnect (roaming): the countdown and the armed target.
  UCHAR ReconnectCountdown;
  UCHAR ReconnectTargetArmed;
  UCHAR StopAtCurrent;
  // The BSSID list query: the format flag (set: NDIS_WLAN_BSSID_EX) and the
  // disassociated-by-request flag.
  UCHAR BssidListExFormat;
  UCHAR DisassociatedByRequest;
  // Periodic-scan detector: request times (100 ns units).
  LONGLONG PeriodicScanTimes[kPeriodicScanSlots];
  USHORT PeriodicScanNext;
  // System time of the last association (100 ns units).
  LONGLONG LastAssociationTime;
  ULONG PreviousRxFramesLastPeriod;
  // The directed-scan save area (OID_ZX_SCAN_SSID).
  UCHAR DirectedScanSaved;
  SsidRecord DirectedScanSavedSsid;
};
