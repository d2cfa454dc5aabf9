// MpReadRegistryParameters and RegistryParameterTable: every setting of the
// adapter read from its class key once at initialisation, each row checked
// against its range, then the derived values (WEP keys descrambled, the
// desired BSSID parsed, the DFS interval in seconds, channel plan by
// country, the network-address override).
#include "driver/miniport/init/registry_params.h"

#include <cstring>
#include <string>

#include "driver/hal/channel/channel_plan_countries.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/key_text_scrambler.h"
#include "driver/miniport/rx/rx_descriptor.h"

namespace {

// MaxPktSize is kept within what the buffers can carry: a received frame
// lands in one receive buffer, and the frame-size answers subtract the
// 802.3 header.
constexpr ULONG kMinMaxPktSize = kRxPacketHeaderSize;
constexpr ULONG kMaxMaxPktSize = kRxBufferBytes;

constexpr ULONG kDfsMillisecondsPerSecond = 1000;
// 26 hex digits make 13 bytes. This is the larger of the two key sizes, so a buffer of this length
// also holds the 5 bytes of a 40-bit key.
constexpr ULONG kKey104Bytes = kKeyText104Characters / 2;
// The lowest bit of the first address byte marks a group address, which cannot serve as a
// station's own address.
constexpr UCHAR kGroupAddressBit = 0x01;
// Largest value a field can hold, indexed by its width in bytes. The entries for 0 and 3 are
// fillers: the table check rejects those widths before it looks here.
constexpr ULONG kMaxWidthValue[] = {0, 0xFF, 0xFFFF, 0, 0xFFFFFFFF};
// Room for the longest keyword as a counted UTF-16 string.
constexpr size_t kMaxKeywordLength = 63;

// Offset and size of a setting, taken from the struct so that a row follows its field when the
// struct changes. Both are narrowed to 16 bits, so RegistrySettings has to stay below 64 KB for
// the offsets to be right.
#define FIELD(name) static_cast<USHORT>(offsetof(RegistrySettings, name))
#define WIDTH(name) static_cast<USHORT>(sizeof(RegistrySettings::name))

// The initialisers are positional and must follow the member order of RegistryParameter. An
// integer row has no default text, hence the null pointer.
constexpr RegistryParameter IntegerRow(const char* keyword, USHORT field, USHORT width,
                                       ULONG defaultValue, ULONG minimum, ULONG maximum) {
  return {keyword, 0, RegistryParameterInteger, field, width, defaultValue, nullptr, minimum,
          maximum};
}

// Here the size is the capacity of the character storage, not the size of the field, which for
// most texts is a holder pointing at that storage. The maximum counts characters without the NUL.
// A null default text means that a missing registry value leaves the field untouched, while an
// empty one stores an empty text.
constexpr RegistryParameter TextRow(const char* keyword, USHORT field, USHORT size,
                                    const char16_t* defaultText, ULONG maximum) {
  return {keyword, 0, RegistryParameterText, field, size, 0, defaultText, 0, maximum};
}

}  // namespace

// Each row ties one registry keyword to one field, with its default, minimum and maximum. A new
// setting needs its field, its row and a matching kRegistryParameterCount; a surplus row does not
// compile. Two rows share the keyword AGC and are judged separately: a registry value of 50 lands
// in AGC (1 to 100), while AGC2 (0 to 1) gets its default of 1.
constexpr RegistryParameter RegistryParameterTable[kRegistryParameterCount] = {
    IntegerRow("bProtectMBPacket", FIELD(bProtectMBPacket), WIDTH(bProtectMBPacket), 0, 0, 1),
    IntegerRow("b2ndCut", FIELD(b2ndCut), WIDTH(b2ndCut), 0, 0, 1),
    IntegerRow("bWiFiAdhoc", FIELD(bWiFiAdhoc), WIDTH(bWiFiAdhoc), 0, 0, 1),
    IntegerRow("bDCST", FIELD(bDCST), WIDTH(bDCST), 0, 0, 1),
    IntegerRow("DCST_UpgradeThreshold", FIELD(DCST_UpgradeThreshold), WIDTH(DCST_UpgradeThreshold), 8000, 0, 1000000),
    IntegerRow("DCST_FallbackThreshold", FIELD(DCST_FallbackThreshold), WIDTH(DCST_FallbackThreshold), 5000, 0, 1000000),
    IntegerRow("DCST_UpgradeEvaluateTimes", FIELD(DCST_UpgradeEvaluateTimes), WIDTH(DCST_UpgradeEvaluateTimes), 2, 1, 100),
    IntegerRow("DCST_FallbackEvaluateTimes", FIELD(DCST_FallbackEvaluateTimes), WIDTH(DCST_FallbackEvaluateTimes), 3, 1, 100),
    IntegerRow("DCST_EvaluatePeriod", FIELD(DCST_EvaluatePeriod), WIDTH(DCST_EvaluatePeriod), 3, 1, 100),
    IntegerRow("NumRfd", FIELD(NumRfd), WIDTH(NumRfd), 64, 4, 128),
    IntegerRow("NumLowTcb", FIELD(NumLowTcb), WIDTH(NumLowTcb), 32, 4, 64),
    IntegerRow("NumNormalTcb", FIELD(NumNormalTcb), WIDTH(NumNormalTcb), 32, 4, 64),
    IntegerRow("NumHighTcb", FIELD(NumHighTcb), WIDTH(NumHighTcb), 32, 4, 64),
    IntegerRow("NumTxLowDesc", FIELD(NumTxLowDesc), WIDTH(NumTxLowDesc), 32, 4, 64),
    IntegerRow("NumTxNormalDesc", FIELD(NumTxNormalDesc), WIDTH(NumTxNormalDesc), 32, 4, 64),
    IntegerRow("NumTxHighDesc", FIELD(NumTxHighDesc), WIDTH(NumTxHighDesc), 32, 4, 64),
    IntegerRow("NumRxDesc", FIELD(NumRxDesc), WIDTH(NumRxDesc), 32, 4, 64),
    IntegerRow("NumCoalesce", FIELD(NumCoalesce), WIDTH(NumCoalesce), 64, 64, 128),
    IntegerRow("NetworkAddress", FIELD(NetworkAddress), WIDTH(NetworkAddress), 255, 0, 255),
    IntegerRow("EarlyRxThreshold", FIELD(EarlyRxThreshold), WIDTH(EarlyRxThreshold), 7, 0, 7),
    IntegerRow("TxMaxDMABurst", FIELD(TxMaxDMABurst), WIDTH(TxMaxDMABurst), 7, 0, 7),
    IntegerRow("RxMaxDMABurst", FIELD(RxMaxDMABurst), WIDTH(RxMaxDMABurst), 4, 0, 7),
    IntegerRow("SupportWOL", FIELD(SupportWOL), WIDTH(SupportWOL), 1, 0, 1),
    IntegerRow("ShortRetryLimit", FIELD(ShortRetryLimit), WIDTH(ShortRetryLimit), 7, 0, 15),
    IntegerRow("LongRetryLimit", FIELD(LongRetryLimit), WIDTH(LongRetryLimit), 7, 0, 15),
    IntegerRow("AcceptPwrMgt", FIELD(AcceptPwrMgt), WIDTH(AcceptPwrMgt), 1, 0, 1),
    IntegerRow("AcceptBSSID", FIELD(AcceptBSSID), WIDTH(AcceptBSSID), 1, 0, 1),
    IntegerRow("AcceptADD3", FIELD(AcceptADD3), WIDTH(AcceptADD3), 1, 0, 1),
    IntegerRow("AcceptAMF", FIELD(AcceptAMF), WIDTH(AcceptAMF), 1, 0, 1),
    IntegerRow("AcceptACF", FIELD(AcceptACF), WIDTH(AcceptACF), 1, 0, 1),
    IntegerRow("AcceptADF", FIELD(AcceptADF), WIDTH(AcceptADF), 1, 0, 1),
    IntegerRow("AcceptAICV", FIELD(AcceptAICV), WIDTH(AcceptAICV), 1, 0, 1),
    IntegerRow("AcceptAMIC", FIELD(AcceptAMIC), WIDTH(AcceptAMIC), 1, 0, 1),
    IntegerRow("dot11ExcludeUnencrypted", FIELD(dot11ExcludeUnencrypted), WIDTH(dot11ExcludeUnencrypted), 0, 0, 1),
    IntegerRow("Roaming", FIELD(Roaming), WIDTH(Roaming), 1, 0, 1),
    IntegerRow("AcceptCRC32ErrorPacket", FIELD(AcceptCRC32ErrorPacket), WIDTH(AcceptCRC32ErrorPacket), 1, 0, 1),
    IntegerRow("ChannelSwitch", FIELD(ChannelSwitch), WIDTH(ChannelSwitch), 1, 0, 1),
    IntegerRow("ProtectionMechanismDetection", FIELD(ProtectionMechanismDetection), WIDTH(ProtectionMechanismDetection), 1, 0, 1),
    IntegerRow("UseLocalRateSetting", FIELD(UseLocalRateSetting), WIDTH(UseLocalRateSetting), 0, 0, 1),
    IntegerRow("InitialGain", FIELD(InitialGain), WIDTH(InitialGain), 4, 1, 7),
    IntegerRow("DIG", FIELD(DIG), WIDTH(DIG), 1, 0, 1),
    IntegerRow("DebugDIG", FIELD(DebugDIG), WIDTH(DebugDIG), 0, 0, 1),
    IntegerRow("DebugCTSToSelfTimer", FIELD(DebugCTSToSelfTimer), WIDTH(DebugCTSToSelfTimer), 0, 0, 1),
    IntegerRow("CTSToSelfTimer", FIELD(CTSToSelfTimer), WIDTH(CTSToSelfTimer), 2, 0, 15),
    IntegerRow("DebugIRQ", FIELD(DebugIRQ), WIDTH(DebugIRQ), 0, 0, 1),
    IntegerRow("WrongInterruptThreshold", FIELD(WrongInterruptThreshold), WIDTH(WrongInterruptThreshold), 1, 1, 1000),
    IntegerRow("ChargePump", FIELD(ChargePump), WIDTH(ChargePump), 2, 0, 6),
    IntegerRow("TXChargePump", FIELD(TXChargePump), WIDTH(TXChargePump), 6, 0, 7),
    IntegerRow("RXChargePump", FIELD(RXChargePump), WIDTH(RXChargePump), 0, 0, 7),
    IntegerRow("CornerChange", FIELD(CornerChange), WIDTH(CornerChange), 0, 0, 2),
    IntegerRow("TXAntenna", FIELD(TXAntenna), WIDTH(TXAntenna), 0, 0, 1),
    IntegerRow("RXAntenna", FIELD(RXAntenna), WIDTH(RXAntenna), 0, 0, 1),
    IntegerRow("TXOFDMPower", FIELD(TXOFDMPower), WIDTH(TXOFDMPower), 1, 0, 3),
    IntegerRow("TXCCKPower", FIELD(TXCCKPower), WIDTH(TXCCKPower), 1, 0, 3),
    IntegerRow("FastFalseAlarm", FIELD(FastFalseAlarm), WIDTH(FastFalseAlarm), 1, 0, 1),
    IntegerRow("CCKFastFalseAlarm", FIELD(CCKFastFalseAlarm), WIDTH(CCKFastFalseAlarm), 1, 0, 1),
    IntegerRow("EVMCheck", FIELD(EVMCheck), WIDTH(EVMCheck), 1, 0, 3),
    IntegerRow("AGCmode", FIELD(AGCmode), WIDTH(AGCmode), 1, 0, 1),
    IntegerRow("SamplingPhase", FIELD(SamplingPhase), WIDTH(SamplingPhase), 1, 0, 1),
    IntegerRow("HighPowerMachenism", FIELD(HighPowerMachenism), WIDTH(HighPowerMachenism), 1, 0, 1),
    IntegerRow("AntennaDiversityForDeadAngle", FIELD(AntennaDiversityForDeadAngle), WIDTH(AntennaDiversityForDeadAngle), 1, 0, 1),
    IntegerRow("PelkorVersion", FIELD(PelkorVersion), WIDTH(PelkorVersion), 1, 0, 2),
    IntegerRow("EnableGPIO0", FIELD(EnableGPIO0), WIDTH(EnableGPIO0), 0, 0, 1),
    IntegerRow("TransmitPowerControl", FIELD(TransmitPowerControl), WIDTH(TransmitPowerControl), 1, 0, 1),
    IntegerRow("ListenInterval", FIELD(ListenInterval), WIDTH(ListenInterval), 3, 0, 77),
    IntegerRow("RTSThresh", FIELD(RTSThresh), WIDTH(RTSThresh), 2432, 0, 2432),
    IntegerRow("FragThresh", FIELD(FragThresh), WIDTH(FragThresh), 2432, 256, 2432),
    IntegerRow("PreambleMode", FIELD(PreambleMode), WIDTH(PreambleMode), 2, 1, 3),
    IntegerRow("DoAuthWithIBSS", FIELD(DoAuthWithIBSS), WIDTH(DoAuthWithIBSS), 0, 0, 1),
    IntegerRow("AuthentAlg", FIELD(AuthentAlg), WIDTH(AuthentAlg), 0, 0, 2),
    IntegerRow("DataEncAlg", FIELD(DataEncAlg), WIDTH(DataEncAlg), 1, 1, 3),
    IntegerRow("Channel", FIELD(Channel), WIDTH(Channel), 1, 1, 200),
    IntegerRow("InterfaceDebugMode", FIELD(InterfaceDebugMode), WIDTH(InterfaceDebugMode), 1, 0, 3),
    IntegerRow("VerificationType", FIELD(VerificationType), WIDTH(VerificationType), 1, 0, 4),
    IntegerRow("RateSetting1", FIELD(RateSetting1), WIDTH(RateSetting1), 2, 0, 2),
    IntegerRow("RateSetting2", FIELD(RateSetting2), WIDTH(RateSetting2), 2, 0, 2),
    IntegerRow("RateSetting5_5", FIELD(RateSetting5_5), WIDTH(RateSetting5_5), 2, 0, 2),
    IntegerRow("RateSetting11", FIELD(RateSetting11), WIDTH(RateSetting11), 2, 0, 2),
    IntegerRow("RateSetting6", FIELD(RateSetting6), WIDTH(RateSetting6), 2, 0, 2),
    IntegerRow("RateSetting9", FIELD(RateSetting9), WIDTH(RateSetting9), 2, 0, 2),
    IntegerRow("RateSetting12", FIELD(RateSetting12), WIDTH(RateSetting12), 2, 0, 2),
    IntegerRow("RateSetting18", FIELD(RateSetting18), WIDTH(RateSetting18), 2, 0, 2),
    IntegerRow("RateSetting24", FIELD(RateSetting24), WIDTH(RateSetting24), 2, 0, 2),
    IntegerRow("RateSetting36", FIELD(RateSetting36), WIDTH(RateSetting36), 2, 0, 2),
    IntegerRow("RateSetting48", FIELD(RateSetting48), WIDTH(RateSetting48), 2, 0, 2),
    IntegerRow("RateSetting54", FIELD(RateSetting54), WIDTH(RateSetting54), 2, 0, 2),
    IntegerRow("RateSetting72", FIELD(RateSetting72), WIDTH(RateSetting72), 0, 0, 2),
    IntegerRow("WirelessMode", FIELD(WirelessMode), WIDTH(WirelessMode), 8, 1, 8),
    IntegerRow("AdhocWirelessMode", FIELD(AdhocWirelessMode), WIDTH(AdhocWirelessMode), 2, 0, 8),
    IntegerRow("DesiredProtectionMechanism", FIELD(DesiredProtectionMechanism), WIDTH(DesiredProtectionMechanism), 2, 1, 2),
    IntegerRow("bSW_PLCP_LengthLengthExt", FIELD(bSW_PLCP_LengthLengthExt), WIDTH(bSW_PLCP_LengthLengthExt), 0, 0, 1),
    IntegerRow("PacketControlCW", FIELD(PacketControlCW), WIDTH(PacketControlCW), 0, 0, 1),
    IntegerRow("PacketControlRL", FIELD(PacketControlRL), WIDTH(PacketControlRL), 0, 0, 1),
    IntegerRow("PacketControlAGC", FIELD(PacketControlAGC), WIDTH(PacketControlAGC), 0, 0, 1),
    IntegerRow("CCK_TxAGC", FIELD(CCK_TxAGC), WIDTH(CCK_TxAGC), 128, 1, 255),
    IntegerRow("OFDM_TxAGC", FIELD(OFDM_TxAGC), WIDTH(OFDM_TxAGC), 128, 1, 255),
    IntegerRow("AGC", FIELD(AGC), WIDTH(AGC), 1, 1, 100),
    IntegerRow("PacketControlAntenna", FIELD(PacketControlAntenna), WIDTH(PacketControlAntenna), 0, 0, 1),
    IntegerRow("CCK_TxAntenna", FIELD(CCK_TxAntenna), WIDTH(CCK_TxAntenna), 0, 0, 1),
    IntegerRow("OFDM_TxAntenna", FIELD(OFDM_TxAntenna), WIDTH(OFDM_TxAntenna), 0, 0, 1),
    IntegerRow("FeedbackControAntenna", FIELD(FeedbackControAntenna), WIDTH(FeedbackControAntenna), 1, 0, 1),
    IntegerRow("bAutoRateFallback", FIELD(bAutoRateFallback), WIDTH(bAutoRateFallback), 1, 0, 1),
    IntegerRow("AutoRateFallbackStep", FIELD(AutoRateFallbackStep), WIDTH(AutoRateFallbackStep), 0, 0, 3),
    IntegerRow("BurstMode", FIELD(BurstMode), WIDTH(BurstMode), 0, 0, 2),
    IntegerRow("NoProbeRspTimestamp", FIELD(NoProbeRspTimestamp), WIDTH(NoProbeRspTimestamp), 0, 0, 1),
    IntegerRow("PowerSaveMode", FIELD(PowerSaveMode), WIDTH(PowerSaveMode), 0, 0, 2),
    IntegerRow("NetworkType", FIELD(NetworkType), WIDTH(NetworkType), 1, 0, 2),
    IntegerRow("AH_BcnIntv", FIELD(AH_BcnIntv), WIDTH(AH_BcnIntv), 100, 20, 1000),
    IntegerRow("AH_ATIMWnd", FIELD(AH_ATIMWnd), WIDTH(AH_ATIMWnd), 0, 0, 1024),
    IntegerRow("BeaconDetectionPeroid", FIELD(BeaconDetectionPeroid), WIDTH(BeaconDetectionPeroid), 10, 2, 1024),
    TextRow("SSID", FIELD(SSID), kSsidTextSize, u"ANY", kSsidMaxCharacters),
    TextRow("Bssid", FIELD(Bssid), kBssidTextSize, nullptr, kBssidMaxCharacters),
    TextRow("DefaultKey0", FIELD(DefaultKey0), kKeyTextSize, u"", kKeyTextMaxCharacters),
    TextRow("DefaultKey1", FIELD(DefaultKey1), kKeyTextSize, u"", kKeyTextMaxCharacters),
    TextRow("DefaultKey2", FIELD(DefaultKey2), kKeyTextSize, u"", kKeyTextMaxCharacters),
    TextRow("DefaultKey3", FIELD(DefaultKey3), kKeyTextSize, u"", kKeyTextMaxCharacters),
    TextRow("DefaultKeyW0", FIELD(DefaultKeyW0), kKeyTextSize, u"", kKeyTextMaxCharacters),
    TextRow("DefaultKeyW1", FIELD(DefaultKeyW1), kKeyTextSize, u"", kKeyTextMaxCharacters),
    TextRow("DefaultKeyW2", FIELD(DefaultKeyW2), kKeyTextSize, u"", kKeyTextMaxCharacters),
    TextRow("DefaultKeyW3", FIELD(DefaultKeyW3), kKeyTextSize, u"", kKeyTextMaxCharacters),
    IntegerRow("DefaultKeyId", FIELD(DefaultKeyId), WIDTH(DefaultKeyId), 0, 0, 3),
    IntegerRow("EncAlgorithm", FIELD(EncAlgorithm), WIDTH(EncAlgorithm), 0, 0, 4),
    IntegerRow("RegScanType", FIELD(RegScanType), WIDTH(RegScanType), 0, 0, 1),
    IntegerRow("ScanMinChTime", FIELD(ScanMinChTime), WIDTH(ScanMinChTime), 60, 0, 10000),
    IntegerRow("ScanMaxChTime", FIELD(ScanMaxChTime), WIDTH(ScanMaxChTime), 200, 0, 10000),
    IntegerRow("AGC", FIELD(AGC2), WIDTH(AGC2), 1, 0, 1),
    IntegerRow("DetectThrs", FIELD(DetectThrs), WIDTH(DetectThrs), 7, 0, 15),
    IntegerRow("WinDbg", FIELD(WinDbg), WIDTH(WinDbg), 0, 0, 1),
    IntegerRow("Congest", FIELD(Congest), WIDTH(Congest), 0, 0, 1),
    IntegerRow("Coalesce", FIELD(Coalesce), WIDTH(Coalesce), 0, 0, 1),
    IntegerRow("RFOff", FIELD(RFOff), WIDTH(RFOff), 0, 0, 1),
    IntegerRow("bRateAdaptive", FIELD(bRateAdaptive), WIDTH(bRateAdaptive), 1, 0, 1),
    IntegerRow("bHardwareBeacon", FIELD(bHardwareBeacon), WIDTH(bHardwareBeacon), 0, 0, 1),
    IntegerRow("bTurboTSF", FIELD(bTurboTSF), WIDTH(bTurboTSF), 0, 0, 1),
    IntegerRow("RATE_PROBATION_TIME_UNIT", FIELD(RATE_PROBATION_TIME_UNIT), WIDTH(RATE_PROBATION_TIME_UNIT), 500, 100, 10000),
    IntegerRow("RATE_PROBATION_TIME_UNIT_NUMBER", FIELD(RATE_PROBATION_TIME_UNIT_NUMBER), WIDTH(RATE_PROBATION_TIME_UNIT_NUMBER), 2, 1, 10),
    IntegerRow("RATE_FALLBACK_THRESHOLD", FIELD(RATE_FALLBACK_THRESHOLD), WIDTH(RATE_FALLBACK_THRESHOLD), 10, 1, 100),
    IntegerRow("RATE_PROBATION_X_K_WEIGHT", FIELD(RATE_PROBATION_X_K_WEIGHT), WIDTH(RATE_PROBATION_X_K_WEIGHT), 20, 0, 100),
    IntegerRow("UPGRADE_TRY_PERIOD", FIELD(UPGRADE_TRY_PERIOD), WIDTH(UPGRADE_TRY_PERIOD), 6, 5, 100),
    IntegerRow("RATE_UPGRADE_THRESHOLD", FIELD(RATE_UPGRADE_THRESHOLD), WIDTH(RATE_UPGRADE_THRESHOLD), 35, 1, 100),
    IntegerRow("UPGRADE_TRY_X_K_WEIGHT", FIELD(UPGRADE_TRY_X_K_WEIGHT), WIDTH(UPGRADE_TRY_X_K_WEIGHT), 50, 0, 100),
    IntegerRow("RTS_PROBATION_TIME_UNIT", FIELD(RTS_PROBATION_TIME_UNIT), WIDTH(RTS_PROBATION_TIME_UNIT), 300, 100, 10000),
    IntegerRow("RTS_PROBATION_TIME_UNIT_NUMBER", FIELD(RTS_PROBATION_TIME_UNIT_NUMBER), WIDTH(RTS_PROBATION_TIME_UNIT_NUMBER), 2, 1, 10),
    IntegerRow("RTS_FALLBACK_THRESHOLD", FIELD(RTS_FALLBACK_THRESHOLD), WIDTH(RTS_FALLBACK_THRESHOLD), 45, 1, 100),
    IntegerRow("RTS_PROBATION_RTS_THRESHOLD", FIELD(RTS_PROBATION_RTS_THRESHOLD), WIDTH(RTS_PROBATION_RTS_THRESHOLD), 5000, 0, 5000),
    IntegerRow("RTS_UPGRADE_THRESHOLD", FIELD(RTS_UPGRADE_THRESHOLD), WIDTH(RTS_UPGRADE_THRESHOLD), 35, 1, 100),
    IntegerRow("SIGNAL_STRENGTH_THRESHOLD_2M", FIELD(SIGNAL_STRENGTH_THRESHOLD_2M), WIDTH(SIGNAL_STRENGTH_THRESHOLD_2M), 51, 0, 100),
    IntegerRow("SIGNAL_STRENGTH_THRESHOLD_5_5M", FIELD(SIGNAL_STRENGTH_THRESHOLD_5_5M), WIDTH(SIGNAL_STRENGTH_THRESHOLD_5_5M), 58, 0, 100),
    IntegerRow("SIGNAL_STRENGTH_THRESHOLD_11M", FIELD(SIGNAL_STRENGTH_THRESHOLD_11M), WIDTH(SIGNAL_STRENGTH_THRESHOLD_11M), 66, 0, 100),
    IntegerRow("RateDependentAck", FIELD(RateDependentAck), WIDTH(RateDependentAck), 0, 0, 1),
    IntegerRow("CWLimit8", FIELD(CWLimit8), WIDTH(CWLimit8), 1, 0, 1),
    IntegerRow("Environment", FIELD(Environment), WIDTH(Environment), 1, 0, 4294967295),
    IntegerRow("MaxPktSize", FIELD(MaxPktSize), WIDTH(MaxPktSize), 1514, kMinMaxPktSize, kMaxMaxPktSize),
    IntegerRow("ForceLongPLCP4PBCCAP", FIELD(ForceLongPLCP4PBCCAP), WIDTH(ForceLongPLCP4PBCCAP), 1, 0, 1),
    IntegerRow("ForceLongPLCP411G", FIELD(ForceLongPLCP411G), WIDTH(ForceLongPLCP411G), 1, 0, 1),
    IntegerRow("FilterHiddenAP", FIELD(FilterHiddenAP), WIDTH(FilterHiddenAP), 0, 0, 1),
    IntegerRow("MaximStall", FIELD(MaximStall), WIDTH(MaximStall), 2020, 0, 4294967295),
    IntegerRow("ThreeWireMode", FIELD(ThreeWireMode), WIDTH(ThreeWireMode), 0, 0, 1),
    IntegerRow("GEPRFOffState", FIELD(GEPRFOffState), WIDTH(GEPRFOffState), 1, 0, 1),
    IntegerRow("ChannelPlan", FIELD(ChannelPlan), WIDTH(ChannelPlan), 15, 0, 15),
    IntegerRow("ConnectedOnIBSS", FIELD(ConnectedOnIBSS), WIDTH(ConnectedOnIBSS), 1, 0, 1),
    IntegerRow("CustomLEDConfig", FIELD(CustomLEDConfig), WIDTH(CustomLEDConfig), 0, 0, 4),
    IntegerRow("LEDBlinkPeriod", FIELD(LEDBlinkPeriod), WIDTH(LEDBlinkPeriod), 20, 2, 1000),
    IntegerRow("LEDVrelPeriod", FIELD(LEDVrelPeriod), WIDTH(LEDVrelPeriod), 0, 1, 1000),
    IntegerRow("OutputRFStatus", FIELD(OutputRFStatus), WIDTH(OutputRFStatus), 1, 0, 1),
    IntegerRow("ChnlPlanCountry", FIELD(ChnlPlanCountry), WIDTH(ChnlPlanCountry), 10, 0, 10),
    IntegerRow("ActingAsAp", FIELD(ActingAsAp), WIDTH(ActingAsAp), 0, 0, 1),
    IntegerRow("DtimPeriod", FIELD(DtimPeriod), WIDTH(DtimPeriod), 3, 1, 255),
    IntegerRow("MinADCheckPeriod", FIELD(MinADCheckPeriod), WIDTH(MinADCheckPeriod), 5, 1, 1000),
    IntegerRow("MaxADCheckPeriod", FIELD(MaxADCheckPeriod), WIDTH(MaxADCheckPeriod), 10, 1, 1000),
    IntegerRow("ADSSThPhilips", FIELD(ADSSThPhilips), WIDTH(ADSSThPhilips), 80, 1, 100),
    IntegerRow("ADSSThRFMD", FIELD(ADSSThRFMD), WIDTH(ADSSThRFMD), 40, 1, 100),
    IntegerRow("ADSSThGCT", FIELD(ADSSThGCT), WIDTH(ADSSThGCT), 40, 1, 100),
    IntegerRow("ADSSThMaxim", FIELD(ADSSThMaxim), WIDTH(ADSSThMaxim), 40, 1, 100),
    IntegerRow("ADSSThMaxim2822", FIELD(ADSSThMaxim2822), WIDTH(ADSSThMaxim2822), 40, 1, 100),
    IntegerRow("ADSSThMaxim2825", FIELD(ADSSThMaxim2825), WIDTH(ADSSThMaxim2825), 40, 1, 100),
    IntegerRow("ADSSThZpx6B01", FIELD(ADSSThZpx6B01), WIDTH(ADSSThZpx6B01), 55, 1, 100),
    IntegerRow("ADSSThZpx6B02", FIELD(ADSSThZpx6B02), WIDTH(ADSSThZpx6B02), 55, 1, 100),
    IntegerRow("SoftwareAntennaDiversity", FIELD(SoftwareAntennaDiversity), WIDTH(SoftwareAntennaDiversity), 1, 0, 1),
    IntegerRow("SupportAES", FIELD(SupportAES), WIDTH(SupportAES), 1, 0, 1),
    IntegerRow("SupportWPA", FIELD(SupportWPA), WIDTH(SupportWPA), 1, 0, 1),
    IntegerRow("SupportWPA2", FIELD(SupportWPA2), WIDTH(SupportWPA2), 1, 0, 1),
    IntegerRow("SupportCCX", FIELD(SupportCCX), WIDTH(SupportCCX), 0, 0, 1),
    IntegerRow("IndicateHiddenAP", FIELD(IndicateHiddenAP), WIDTH(IndicateHiddenAP), 1, 0, 1),
    IntegerRow("SupportPreAuth", FIELD(SupportPreAuth), WIDTH(SupportPreAuth), 0, 0, 1),
    IntegerRow("RateDependentTxPower", FIELD(RateDependentTxPower), WIDTH(RateDependentTxPower), 1, 0, 1),
    IntegerRow("MCRate", FIELD(MCRate), WIDTH(MCRate), 2, 2, 108),
    IntegerRow("ChannelAutoSel", FIELD(ChannelAutoSel), WIDTH(ChannelAutoSel), 1, 0, 1),
    IntegerRow("APModeUseProt", FIELD(APModeUseProt), WIDTH(APModeUseProt), 1, 0, 1),
    IntegerRow("WyxBoardVersion", FIELD(WyxBoardVersion), WIDTH(WyxBoardVersion), 7, 1, 255),
    IntegerRow("DFSEnable", FIELD(DFSEnable), WIDTH(DFSEnable), 0, 0, 1),
    IntegerRow("DFSInterval", FIELD(DFSInterval), WIDTH(DFSInterval), 0, 0, 50000),
    IntegerRow("TxPowerTracking", FIELD(TxPowerTracking), WIDTH(TxPowerTracking), 0, 0, 1),
    IntegerRow("TurboMode", FIELD(TurboMode), WIDTH(TurboMode), 2, 0, 2),
    IntegerRow("SpectrumManagement", FIELD(SpectrumManagement), WIDTH(SpectrumManagement), 0, 0, 1),
    IntegerRow("QoS", FIELD(QoS), WIDTH(QoS), 0, 0, 1),
    IntegerRow("RSSIRoamingWeakSignalThreshold", FIELD(RSSIRoamingWeakSignalThreshold), WIDTH(RSSIRoamingWeakSignalThreshold), 50, 0, 100),
    IntegerRow("RSSIRoamingHeavyTrafficThreshold", FIELD(RSSIRoamingHeavyTrafficThreshold), WIDTH(RSSIRoamingHeavyTrafficThreshold), 90, 0, 100),
    IntegerRow("WirelessMode4ScanList", FIELD(WirelessMode4ScanList), WIDTH(WirelessMode4ScanList), 0, 0, 7),
    TextRow("DriverDesc", FIELD(DriverDesc), kDriverDescSize, kDefaultDriverDescription, kDriverDescMaxCharacters),
    IntegerRow("EngineerView", FIELD(EngineerView), WIDTH(EngineerView), 0, 0, 1),
    IntegerRow("DisableAdaptiveMechanismInAdhoc", FIELD(DisableAdaptiveMechanismInAdhoc), WIDTH(DisableAdaptiveMechanismInAdhoc), 1, 0, 1),
    IntegerRow("Enable_S5_WOL", FIELD(Enable_S5_WOL), WIDTH(Enable_S5_WOL), 0, 0, 1),
    IntegerRow("Enable_Continute_Timeout_For_CPUC3", FIELD(Enable_Continute_Timeout_For_CPUC3), WIDTH(Enable_Continute_Timeout_For_CPUC3), 1, 0, 1),
};

#undef FIELD
#undef WIDTH

namespace {

// Every integer row's range and default fit its width, and every text keeps
// room for its terminating NUL.
constexpr bool TableIsConsistent() {
  // Evaluated at compile time over the whole table, so a bad row stops the build instead of
  // overwriting a neighbouring field at run time.
  for (const RegistryParameter& row : RegistryParameterTable) {
    // ReadRow does not look at Required and has no way to report a missing value, so a row that
    // asks for it is refused here.
    if (row.Required != 0) return false;
    // ReadRow expands the keyword into a fixed array of this many units without a length check;
    // this line is what keeps that copy in bounds.
    if (std::char_traits<char>::length(row.Keyword) > kMaxKeywordLength) return false;
    if (row.Type == RegistryParameterText) {
      // MpNarrowString writes the NUL after the last character, so a text of Maximum characters
      // takes Maximum + 1 bytes. Text rows skip the integer checks below, as their width does not
      // describe the field itself.
      if (row.Maximum + 1 > row.Width) return false;
      continue;
    }
    // These are the widths StoreInteger can write. The test must come before the next one, which
    // uses the width as an index into kMaxWidthValue.
    if (row.Width != 1 && row.Width != 2 && row.Width != 4) return false;
    // A value within the row's range is narrowed to the field without another check, so the range
    // has to fit: a one-byte field with a maximum of 1000 would store 1000 as 232.
    if (row.Maximum > kMaxWidthValue[row.Width] || row.Default > kMaxWidthValue[row.Width])
      return false;
    if (row.Field + row.Width > sizeof(RegistrySettings)) return false;
  }
  return true;
}
// Needs the table to be constexpr and complete at this point, which is why the check stands after
// it.
static_assert(TableIsConsistent());

// The offset counts from the start of RegistrySettings, so the pointer must be to that struct and
// not to the larger adapter record that contains it.
UCHAR* FieldOf(RegistrySettings* Settings, const RegistryParameter& Row) {
  return reinterpret_cast<UCHAR*>(Settings) + Row.Field;
}

// Writes exactly Row.Width bytes, so the neighbouring fields are not touched. The value has
// already been limited to the row's range, and the table check makes that range fit, so the
// narrowing loses nothing.
void StoreInteger(RegistrySettings* Settings, const RegistryParameter& Row, ULONG Value) {
  UCHAR* field = FieldOf(Settings, Row);
  switch (Row.Width) {
    case 1: *field = static_cast<UCHAR>(Value); break;
    // Narrowed into a variable of the right size first, then copied bytewise: this takes the low
    // half whatever the byte order and makes no demand on the field's alignment.
    case 2: { USHORT v = static_cast<USHORT>(Value); std::memcpy(field, &v, sizeof v); break; }
    default: std::memcpy(field, &Value, sizeof Value); break;
  }
}

// Counts the units before the terminating zero, for the default texts: u"ANY" gives 3 and u""
// gives 0. Registry strings carry their own length and do not pass through here.
ULONG TextLength(const char16_t* Text) {
  ULONG n = 0;
  while (Text[n] != 0) ++n;
  return n;
}

// A text row: Bssid and DriverDesc are arrays, every other text a holder.
void StoreText(RegistrySettings* Settings, const RegistryParameter& Row, const WCHAR* Text,
               ULONG Units) {
  // A longer text is cut to the row's maximum without an error, which keeps the copy and its NUL
  // inside the storage.
  USHORT count = static_cast<USHORT>(Units < Row.Maximum ? Units : Row.Maximum);
  // Told apart by offset because the row type is the same for all texts. A new text field that is
  // a plain array needs a branch here; otherwise the last branch would take its characters for a
  // holder and write through a meaningless pointer.
  if (Row.Field == offsetof(RegistrySettings, Bssid)) {
    MpNarrowStringFixed(Settings->Bssid, Text, count);
  } else if (Row.Field == offsetof(RegistrySettings, DriverDesc)) {
    MpNarrowStringFixed(Settings->DriverDesc, Text, count);
    // The array gets no NUL, so this count is what marks the end of the description.
    Settings->DriverDescLength = count;
  } else {
    MpNarrowString(reinterpret_cast<TextHolder*>(FieldOf(Settings, Row)), Text, count);
  }
}

// Widens an ASCII keyword into the caller's buffer and makes a counted string of it. Lengths are
// in bytes and there is no NUL: "QoS" gives 3 units and a Length of 6. The result points into
// Buffer, which must outlive its use.
void NdisStringOf(const char* Keyword, WCHAR* Buffer, NDIS_STRING* Out) {
  USHORT n = 0;
  // Going through UCHAR keeps a character above 0x7F from being sign-extended into a different
  // UTF-16 unit.
  for (; Keyword[n] != '\0'; ++n) Buffer[n] = static_cast<WCHAR>(static_cast<UCHAR>(Keyword[n]));
  Out->Buffer = Buffer;
  Out->Length = static_cast<USHORT>(n * sizeof(WCHAR));
  Out->MaximumLength = Out->Length;
}

// Reads one setting and stores either the registry's value or the row's default; nothing is
// reported to the caller, so a missing or unusable value does not stop the start. The text is
// copied out at once, because the parameter block belongs to NDIS and is not kept past the closing
// of the configuration.
void ReadRow(RegistrySettings* Settings, NDIS_HANDLE Configuration, const RegistryParameter& Row) {
  WCHAR keywordText[kMaxKeywordLength];
  NDIS_STRING keyword;
  NdisStringOf(Row.Keyword, keywordText, &keyword);
  NDIS_STATUS status = NDIS_STATUS_FAILURE;
  PNDIS_CONFIGURATION_PARAMETER value = nullptr;
  // A text row needs its holder's Buffer set beforehand, since StoreText writes through it.
  if (Row.Type == RegistryParameterText) {
    NdisReadConfiguration(&status, &value, Configuration, &keyword, NdisParameterString);
    if (status == NDIS_STATUS_SUCCESS) {
      const NDIS_STRING& text = value->ParameterData.StringData;
      // StringData counts bytes, StoreText wants UTF-16 units: a Length of 20 is 10 characters.
      StoreText(Settings, Row, text.Buffer, text.Length / sizeof(WCHAR));
    } else if (Row.DefaultText != nullptr) {
      StoreText(Settings, Row, Row.DefaultText, TextLength(Row.DefaultText));
    }
    return;
  }
  NdisReadConfiguration(&status, &value, Configuration, &keyword,
                        Row.Type == RegistryParameterHexInteger ? NdisParameterHexInteger
                                                                : NdisParameterInteger);
  // Starts as the default and is replaced only by a value that was read and lies in range.
  ULONG v = Row.Default;
  if (status == NDIS_STATUS_SUCCESS) {
    ULONG read = value->ParameterData.IntegerData;
    // A value out of range is dropped, not clamped: NumRfd set to 200 (range 4 to 128) becomes the
    // default 64, not 128. Both ends of the range are accepted.
    if (read >= Row.Minimum && read <= Row.Maximum) v = read;
  }
  StoreInteger(Settings, Row, v);
}

// A non-empty key text becomes its key bytes at the start of its buffer,
// the rest of the buffer zero, the length the key's.
void DescrambleKey(TextHolder* Holder, ULONG MaxCharacters) {
  // Length 0 means that no key is configured. It must stay 0, because the steps below would turn
  // it into a key of zero bytes with a full length.
  if (Holder->Length == 0) return;
  // The descrambler finds the end of the text with strlen. The index is in bounds because a stored
  // text is at most Maximum characters and its buffer has room for one more.
  Holder->Buffer[Holder->Length] = '\0';
  // A separate array is needed: the descrambler clears its output before it reads the text, so
  // decoding in place would wipe the start of the source. It sets the first MaxCharacters / 2
  // bytes, and just those are copied below.
  UCHAR key[kKey104Bytes];
  // The text holds two header pairs and then one pair per key digit. The 60-character form has 30
  // pairs, thus 28 digits, enough for the 26 of a 104-bit key; for a 40-bit key decoding stops
  // after 10.
  MpDescrambleKeyText(reinterpret_cast<const char*>(Holder->Buffer), key, MaxCharacters);
  // Clears the whole buffer, so that no scrambled text is left behind the shorter key. Every
  // holder passed in must therefore own kKeyTextSize bytes.
  std::memset(Holder->Buffer, 0, kKeyTextSize);
  std::memcpy(Holder->Buffer, key, MaxCharacters / 2);
  // The length depends on the key slot, 5 or 13, and not on how much was decoded: a text that is
  // too short still gives a key of full length, with zero bytes at its end.
  Holder->Length = static_cast<USHORT>(MaxCharacters / 2);
}

// Takes the station address from the NDIS network-address setting, if one is given. It has to run
// while the configuration is open. There are four outcomes: no address or one of the wrong length
// changes nothing, all zeros clears the override flag, a group address changes nothing, and any
// other address is taken over and flagged.
void ApplyNetworkAddressOverride(AdapterContext* Adapter, NDIS_HANDLE Configuration) {
  NDIS_STATUS status = NDIS_STATUS_FAILURE;
  PVOID address = nullptr;
  UINT length = 0;
  NdisReadNetworkAddress(&status, &address, &length, Configuration);
  // The length is checked before the bytes are used, as both the comparison with the zero array
  // and the copy into CurrentAddress rely on it.
  if (status != NDIS_STATUS_SUCCESS || length != kDesiredBssidLength) return;
  const UCHAR* bytes = static_cast<const UCHAR*>(address);
  static const UCHAR zero[kDesiredBssidLength] = {};
  // Tested before the group bit, because an all-zero address also has that bit clear and would
  // otherwise be installed as the station address.
  if (std::memcmp(bytes, zero, length) == 0) {
    Adapter->AddressOverridden = FALSE;
  } else if ((bytes[0] & kGroupAddressBit) == 0) {
    std::memcpy(Adapter->CurrentAddress, bytes, length);
    Adapter->AddressOverridden = TRUE;
  }
}

}  // namespace

// Must run before the first text row is read, as MpNarrowString writes through these pointers.
// Lengths are not set here. Since the pointers lead into the struct itself, a copy of it would
// still point at the original's buffers, and would need this call again.
void MpSetRegistryTextHolders(RegistrySettings* Settings) {
  Settings->SSID.Buffer = Settings->SSIDText;
  TextHolder* keys[] = {&Settings->DefaultKey0, &Settings->DefaultKey1, &Settings->DefaultKey2,
                        &Settings->DefaultKey3, &Settings->DefaultKeyW0, &Settings->DefaultKeyW1,
                        &Settings->DefaultKeyW2, &Settings->DefaultKeyW3};
  // Paired with the list above by position, so both must keep the same order and the same number
  // of entries.
  UCHAR* buffers[] = {Settings->DefaultKey0Text, Settings->DefaultKey1Text,
                      Settings->DefaultKey2Text, Settings->DefaultKey3Text,
                      Settings->DefaultKeyW0Text, Settings->DefaultKeyW1Text,
                      Settings->DefaultKeyW2Text, Settings->DefaultKeyW3Text};
  for (size_t i = 0; i < std::size(keys); ++i) keys[i]->Buffer = buffers[i];
}

// Keeps the low byte of each unit: 'A' stays 0x41, while U+0141 also becomes 0x41. The buffer
// needs Count + 1 bytes, and Length leaves out the NUL.
void MpNarrowString(TextHolder* Holder, const WCHAR* Text, USHORT Count) {
  for (USHORT i = 0; i < Count; ++i) Holder->Buffer[i] = static_cast<UCHAR>(Text[i] & 0xFF);
  Holder->Buffer[Count] = '\0';
  Holder->Length = Count;
}

// Unlike MpNarrowString it writes no NUL and leaves the array beyond Count as it was, so a caller
// needs its own record or bound for the length.
void MpNarrowStringFixed(char* Array, const WCHAR* Text, USHORT Count) {
  for (USHORT i = 0; i < Count; ++i) Array[i] = static_cast<char>(Text[i] & 0xFF);
}

// Works from the end of the text towards its start, two digits per byte, so an odd digit count
// leaves the first digit alone as a low nibble. Right-aligned into 6 bytes, "ABC" gives 00 00 00
// 00 0A BC. Digits beyond OutputLength bytes are ignored at the front, and an empty text leaves
// the output all zero.
void MpParseHexBytes(const char* Text, ULONG TextLength, UCHAR* Output, ULONG OutputLength,
                     BOOLEAN LeftAligned) {
  std::memset(Output, 0, OutputLength);
  auto value = [](char ch) -> UCHAR {
    UCHAR c = static_cast<UCHAR>(ch);
    // 0x57 and 0x37 bring both letter cases to the same value: 'a' is 0x61 - 0x57 = 10 and 'A' is
    // 0x41 - 0x37 = 10. The tests run from the highest codes down, so their order matters. '0'
    // takes the final return.
    if (c >= 'a' && c <= 'z') return static_cast<UCHAR>(c - 0x57);
    if (c >= 'A') return static_cast<UCHAR>(c - 0x37);
    if (c > '0') return static_cast<UCHAR>(c - 0x30);
    return 0;
  };
  ULONG filled = 0;
  // The step goes to 0 when a single digit is left, since end is unsigned and 1 - 2 would wrap to
  // a huge index.
  for (ULONG end = TextLength; end > 0 && filled < OutputLength; end = end >= 2 ? end - 2 : 0) {
    UCHAR low = value(Text[end - 1]);
    UCHAR high = end >= 2 ? value(Text[end - 2]) : 0;
    UCHAR byte = static_cast<UCHAR>(high << 4 | low);
    // Right-aligned, the last pair lands in the last byte and the text's order is kept. With
    // LeftAligned set, the last pair goes to Output[0] and the bytes come out in reverse: "1234"
    // gives 34 12.
    Output[LeftAligned ? filled : OutputLength - 1 - filled] = byte;
    ++filled;
  }
}

// Fails only if the configuration cannot be opened, and then nothing in the record has changed.
// The order matters: holders before rows, all rows before the derived values, and the address
// override before the handle is closed.
NDIS_STATUS MpReadRegistryParameters(AdapterContext* Adapter,
                                     NDIS_HANDLE WrapperConfigurationContext) {
  NDIS_STATUS status = NDIS_STATUS_FAILURE;
  NDIS_HANDLE configuration = nullptr;
  NdisOpenConfiguration(&status, &configuration, WrapperConfigurationContext);
  if (status != NDIS_STATUS_SUCCESS) return status;

  // The adapter record converts to its settings part, and the row offsets count from there.
  RegistrySettings* settings = Adapter;
  MpSetRegistryTextHolders(settings);
  for (const RegistryParameter& row : RegistryParameterTable) ReadRow(settings, configuration, row);

  // The two lists set the length a slot decodes to: DefaultKey0 to 3 become 5-byte keys and
  // DefaultKeyW0 to W3 become 13-byte keys. Each must be descrambled just once, because afterwards
  // the buffer holds key bytes and no longer text.
  TextHolder* keys40[] = {&settings->DefaultKey0, &settings->DefaultKey1, &settings->DefaultKey2,
                          &settings->DefaultKey3};
  TextHolder* keys104[] = {&settings->DefaultKeyW0, &settings->DefaultKeyW1,
                           &settings->DefaultKeyW2, &settings->DefaultKeyW3};
  for (size_t n = 0; n < std::size(keys40); ++n) {
    DescrambleKey(keys40[n], kKeyText40Characters);
    DescrambleKey(keys104[n], kKeyText104Characters);
  }

  // The text may fill the array without a NUL, hence the bounded length. Right alignment keeps the
  // usual order: "001122334455" gives 00 11 22 33 44 55.
  MpParseHexBytes(settings->Bssid, static_cast<ULONG>(strnlen(settings->Bssid, kBssidMaxCharacters)),
                  settings->DesiredBssid, kDesiredBssidLength, FALSE);

  // Whole seconds, rounded down, and at least 1, so that a short or zero setting does not give an
  // interval of 0: 0 and 1000 give 1, 2500 gives 2, and the maximum of 50000 gives 50.
  settings->DfsIntervalSeconds = settings->DFSInterval > kDfsMillisecondsPerSecond
                                     ? settings->DFSInterval / kDfsMillisecondsPerSecond
                                     : 1;

  // Done after the loop, when both ChannelPlan and ChnlPlanCountry are in place. The country's
  // plan replaces the marker value in the same field, so later readers of ChannelPlan see the
  // resolved plan.
  if (settings->ChannelPlan == kChannelPlanByCountry)
    settings->ChannelPlan = HalChannelPlanForCountry(settings->ChnlPlanCountry);

  ApplyNetworkAddressOverride(Adapter, configuration);
  // Each value has been copied into the record by now, so nothing still refers to memory that goes
  // with the handle. Every path after a successful open reaches this line, so a new early return
  // above would have to close the handle too.
  NdisCloseConfiguration(configuration);
  return NDIS_STATUS_SUCCESS;
}
