// The adapter's settings read from the registry, one field per row of
// RegistryParameterTable (registry_params.cpp) with the width of its row,
// plus the values the reader derives from them. AdapterContext derives from
// this record, so a setting reads as Adapter->BurstMode and the reader
// addresses each field by offsetof(RegistrySettings, Field).
//
// Texts: the SSID and the eight WEP key texts are kept in holders that point
// at their buffers in this record (MpSetRegistryTextHolders); Bssid and
// DriverDesc are plain arrays. Each buffer has one byte beyond the most
// characters kept, so a kept text can always be terminated.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

// A text kept as {pointer to a buffer inside the record, length}.
struct TextHolder {
  UCHAR* Buffer;
  USHORT Length;
};

// Characters kept of each text, and the sizes of their buffers.
inline constexpr USHORT kSsidMaxCharacters = 32;
inline constexpr USHORT kBssidMaxCharacters = 12;
inline constexpr USHORT kKeyTextMaxCharacters = 61;
inline constexpr USHORT kDriverDescMaxCharacters = 256;
inline constexpr USHORT kSsidTextSize = kSsidMaxCharacters + 1;
inline constexpr USHORT kBssidTextSize = kBssidMaxCharacters + 1;
inline constexpr USHORT kKeyTextSize = kKeyTextMaxCharacters + 1;
inline constexpr USHORT kDriverDescSize = kDriverDescMaxCharacters + 1;
inline constexpr USHORT kDesiredBssidLength = 6;

struct RegistrySettings {
  // Chip and variant flags, dynamic carrier-sense threshold.
  UCHAR bProtectMBPacket;
  UCHAR b2ndCut;
  UCHAR bWiFiAdhoc;
  UCHAR bDCST;
  ULONG DCST_UpgradeThreshold;
  ULONG DCST_FallbackThreshold;
  USHORT DCST_UpgradeEvaluateTimes;
  USHORT DCST_FallbackEvaluateTimes;
  USHORT DCST_EvaluatePeriod;

  // Control blocks, descriptors and DMA.
  ULONG NumRfd;
  ULONG NumLowTcb;                      // Tcbs of the low-priority transmit queue
  ULONG NumNormalTcb;
  ULONG NumHighTcb;
  USHORT NumTxLowDesc;                  // descriptors of the low-priority ring
  USHORT NumTxNormalDesc;
  USHORT NumTxHighDesc;
  USHORT NumRxDesc;
  ULONG NumCoalesce;
  ULONG NetworkAddress;                  // read, not used: the override comes from NdisReadNetworkAddress

  // Receive and transmit configuration.
  USHORT EarlyRxThreshold;
  UCHAR TxMaxDMABurst;
  ULONG RxMaxDMABurst;
  UCHAR SupportWOL;
  UCHAR ShortRetryLimit;
  UCHAR LongRetryLimit;
  UCHAR AcceptPwrMgt;
  UCHAR AcceptBSSID;
  UCHAR AcceptADD3;
  UCHAR AcceptAMF;
  UCHAR AcceptACF;
  UCHAR AcceptADF;
  UCHAR AcceptAICV;
  UCHAR AcceptAMIC;
  UCHAR dot11ExcludeUnencrypted;
  UCHAR Roaming;
  UCHAR AcceptCRC32ErrorPacket;

  // Radio, baseband and antenna set-up.
  UCHAR ChannelSwitch;
  UCHAR ProtectionMechanismDetection;
  UCHAR UseLocalRateSetting;
  UCHAR InitialGain;
  UCHAR DIG;
  UCHAR DebugDIG;
  UCHAR DebugCTSToSelfTimer;
  UCHAR CTSToSelfTimer;
  UCHAR DebugIRQ;
  USHORT WrongInterruptThreshold;
  UCHAR ChargePump;
  UCHAR TXChargePump;
  UCHAR RXChargePump;
  UCHAR CornerChange;
  UCHAR TXAntenna;
  UCHAR RXAntenna;
  UCHAR TXOFDMPower;
  UCHAR TXCCKPower;
  UCHAR FastFalseAlarm;
  UCHAR CCKFastFalseAlarm;
  UCHAR EVMCheck;
  UCHAR AGCmode;
  UCHAR SamplingPhase;
  UCHAR HighPowerMachenism;
  UCHAR AntennaDiversityForDeadAngle;
  UCHAR PelkorVersion;
  UCHAR EnableGPIO0;
  UCHAR TransmitPowerControl;

  // Station defaults: association, thresholds, security, channel and rates.
  UCHAR ListenInterval;
  ULONG RTSThresh;
  ULONG FragThresh;
  UCHAR PreambleMode;
  UCHAR DoAuthWithIBSS;
  UCHAR AuthentAlg;
  UCHAR DataEncAlg;
  UCHAR Channel;
  UCHAR InterfaceDebugMode;
  UCHAR VerificationType;
  UCHAR RateSetting1;
  UCHAR RateSetting2;
  UCHAR RateSetting5_5;
  UCHAR RateSetting11;
  UCHAR RateSetting6;
  UCHAR RateSetting9;
  UCHAR RateSetting12;
  UCHAR RateSetting18;
  UCHAR RateSetting24;
  UCHAR RateSetting36;
  UCHAR RateSetting48;
  UCHAR RateSetting54;
  UCHAR RateSetting72;

  // Wireless modes, protection and per-packet transmit control.
  UCHAR WirelessMode;
  UCHAR AdhocWirelessMode;
  UCHAR DesiredProtectionMechanism;
  UCHAR bSW_PLCP_LengthLengthExt;
  UCHAR PacketControlCW;
  UCHAR PacketControlRL;
  UCHAR PacketControlAGC;
  UCHAR CCK_TxAGC;
  UCHAR OFDM_TxAGC;
  UCHAR AGC;
  UCHAR PacketControlAntenna;
  UCHAR CCK_TxAntenna;
  UCHAR OFDM_TxAntenna;
  UCHAR FeedbackControAntenna;
  UCHAR bAutoRateFallback;
  UCHAR AutoRateFallbackStep;

  // Bursts, power save, network type and ad hoc timing.
  ULONG BurstMode;                      // packet bursts in the send handler when non-zero
  UCHAR NoProbeRspTimestamp;
  UCHAR PowerSaveMode;                  // 802.11 power mode (0 awake)
  UCHAR NetworkType;
  USHORT AH_BcnIntv;
  USHORT AH_ATIMWnd;
  ULONG BeaconDetectionPeroid;

  // Texts.
  TextHolder SSID;                       // the desired SSID
  UCHAR SSIDText[kSsidTextSize];
  char Bssid[kBssidTextSize];            // 12 hex digits, NUL-terminated
  TextHolder DefaultKey0;
  UCHAR DefaultKey0Text[kKeyTextSize];
  TextHolder DefaultKey1;
  UCHAR DefaultKey1Text[kKeyTextSize];
  TextHolder DefaultKey2;
  UCHAR DefaultKey2Text[kKeyTextSize];
  TextHolder DefaultKey3;
  UCHAR DefaultKey3Text[kKeyTextSize];
  TextHolder DefaultKeyW0;
  UCHAR DefaultKeyW0Text[kKeyTextSize];
  TextHolder DefaultKeyW1;
  UCHAR DefaultKeyW1Text[kKeyTextSize];
  TextHolder DefaultKeyW2;
  UCHAR DefaultKeyW2Text[kKeyTextSize];
  TextHolder DefaultKeyW3;
  UCHAR DefaultKeyW3Text[kKeyTextSize];

  // Keys, ciphers and scanning.
  USHORT DefaultKeyId;
  ULONG EncAlgorithm;
  UCHAR RegScanType;
  ULONG ScanMinChTime;
  ULONG ScanMaxChTime;

  // Features and rate adaptation.
  UCHAR AGC2;                            // the second row of the keyword AGC
  UCHAR DetectThrs;
  UCHAR WinDbg;
  UCHAR Congest;
  UCHAR Coalesce;
  UCHAR RFOff;                          // radio off at start
  UCHAR bRateAdaptive;
  UCHAR bHardwareBeacon;
  UCHAR bTurboTSF;
  USHORT RATE_PROBATION_TIME_UNIT;
  USHORT RATE_PROBATION_TIME_UNIT_NUMBER;
  ULONG RATE_FALLBACK_THRESHOLD;
  ULONG RATE_PROBATION_X_K_WEIGHT;
  ULONG UPGRADE_TRY_PERIOD;
  ULONG RATE_UPGRADE_THRESHOLD;
  ULONG UPGRADE_TRY_X_K_WEIGHT;
  USHORT RTS_PROBATION_TIME_UNIT;
  USHORT RTS_PROBATION_TIME_UNIT_NUMBER;
  ULONG RTS_FALLBACK_THRESHOLD;
  ULONG RTS_PROBATION_RTS_THRESHOLD;
  ULONG RTS_UPGRADE_THRESHOLD;
  ULONG SIGNAL_STRENGTH_THRESHOLD_2M;
  ULONG SIGNAL_STRENGTH_THRESHOLD_5_5M;
  ULONG SIGNAL_STRENGTH_THRESHOLD_11M;

  // Timing, frames and radio switch.
  UCHAR RateDependentAck;
  UCHAR CWLimit8;
  ULONG Environment;                    // non-zero: halt waits for every reference
  ULONG MaxPktSize;                     // largest frame in bytes
  UCHAR ForceLongPLCP4PBCCAP;
  UCHAR ForceLongPLCP411G;
  UCHAR FilterHiddenAP;
  ULONG MaximStall;
  UCHAR ThreeWireMode;
  UCHAR GEPRFOffState;

  // Channel plan, LEDs and access-point mode.
  USHORT ChannelPlan;
  UCHAR ConnectedOnIBSS;
  UCHAR CustomLEDConfig;
  USHORT LEDBlinkPeriod;
  USHORT LEDVrelPeriod;
  UCHAR OutputRFStatus;
  UCHAR ChnlPlanCountry;
  UCHAR ActingAsAp;
  ULONG DtimPeriod;

  // Antenna diversity.
  USHORT MinADCheckPeriod;
  USHORT MaxADCheckPeriod;
  USHORT ADSSThPhilips;
  USHORT ADSSThRFMD;
  USHORT ADSSThGCT;
  USHORT ADSSThMaxim;
  USHORT ADSSThMaxim2822;
  USHORT ADSSThMaxim2825;
  USHORT ADSSThZpx6B01;
  USHORT ADSSThZpx6B02;
  UCHAR SoftwareAntennaDiversity;

  // Security and roaming features.
  UCHAR SupportAES;
  UCHAR SupportWPA;
  UCHAR SupportWPA2;
  UCHAR SupportCCX;
  UCHAR IndicateHiddenAP;
  UCHAR SupportPreAuth;
  UCHAR RateDependentTxPower;
  UCHAR MCRate;
  UCHAR ChannelAutoSel;
  UCHAR APModeUseProt;
  UCHAR WyxBoardVersion;
  UCHAR DFSEnable;
  ULONG DFSInterval;
  UCHAR TxPowerTracking;
  UCHAR TurboMode;
  UCHAR SpectrumManagement;             // 802.11h on
  UCHAR QoS;
  ULONG RSSIRoamingWeakSignalThreshold;
  ULONG RSSIRoamingHeavyTrafficThreshold;
  UCHAR WirelessMode4ScanList;

  // Description and diagnostics.
  char DriverDesc[kDriverDescSize];      // counted by DriverDescLength
  USHORT DriverDescLength;
  UCHAR EngineerView;
  UCHAR DisableAdaptiveMechanismInAdhoc;
  UCHAR Enable_S5_WOL;
  UCHAR Enable_Continute_Timeout_For_CPUC3;

  // Derived by the reader.
  UCHAR DesiredBssid[kDesiredBssidLength];  // Bssid parsed, right-aligned
  ULONG DfsIntervalSeconds;               // DFSInterval in seconds, at least 1
};

// Points the text holders at their buffers in the record (lengths are left
// alone). Part of setting up the record's internal pointers after it is
// allocated; the registry reader calls it too before it fills them.
void MpSetRegistryTextHolders(RegistrySettings* Settings);
