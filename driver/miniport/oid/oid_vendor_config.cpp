// The vendor OIDs of configuration and state: settings the adapter
// library writes through the driver (preamble, beacon interval, DTIM
// period, channel plan and country, turbo mode, rate adaptation, roaming
// thresholds, the cipher, the WEP key length and default key, the channel)
// and the state it reads back (connection state, channel, modes, rates).
//
// A set whose buffer is shorter than its value answers
// NDIS_STATUS_INVALID_LENGTH with the bytes needed and changes nothing:
// the value is never read from beyond the caller's buffer.
#include <cstring>

#include "driver/hal/channel/channel_plan_countries.h"
#include "driver/hal/channel/channel_switch.h"
#include "driver/hal/rf/rf_chip_types.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/cipher_state.h"
#include "driver/miniport/oid/oid_dispatch.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/oid/vendor_oids.h"

namespace {

constexpr UCHAR kHighestBandGChannel = 14;
// WEP key lengths of OID_ZX_WEP_KEY_LENGTH, in bits, and DataEncAlg.
constexpr ULONG kWep40Bits = 40;
constexpr ULONG kWep104Bits = 104;
constexpr UCHAR kDataEncWep40 = 2;
constexpr UCHAR kDataEncWep104 = 3;
constexpr ULONG kWepKeySlots = 4;
constexpr ULONG kCapabilityFlags = 0x2E;

// The rates of each wireless mode, the 802.11b ones first.
constexpr UCHAR kModeRates[] = {0x82, 0x84, 0x8B, 0x96, 0x8C, 0x92, 0x98, 0xA4, 0xB0, 0xC8, 0xE0, 0xEC};

bool SameBand(UCHAR a, UCHAR b) { return (a <= kHighestBandGChannel) == (b <= kHighestBandGChannel); }

// A value of `Needed` bytes at the start of the buffer.
BOOLEAN HasValue(OidSet* Set, ULONG Needed) { return MpSetLengthPatternA(Set, Needed); }

// The station table as the adapter library reads it, only in AP mode:
// {bytes of records, record size, the first 100 bytes of every entry}.
constexpr ULONG kStationTableAnswerBytes = 8 + kStationTableEntries * kStationRecordBytes;
void AnswerStationTable(AdapterContext* Adapter, OidQuery* Query) {
  if (!Adapter->ActingAsAp) {
    Query->Status = NDIS_STATUS_NOT_SUPPORTED;
    return;
  }
  if (Query->InformationBuffer == nullptr || Query->InformationBufferLength < kStationTableAnswerBytes) {
    MpAnswerBytes(Query, nullptr, kStationTableAnswerBytes);  // too short: the bytes needed
    return;
  }
  auto* out = static_cast<UCHAR*>(Query->InformationBuffer);
  const ULONG header[2] = {kStationTableEntries * kStationRecordBytes, kStationRecordBytes};
  NdisMoveMemory(out, header, sizeof header);
  for (ULONG i = 0; i < kStationTableEntries; ++i) {
    NdisMoveMemory(out + 8 + i * kStationRecordBytes, &Adapter->StationTable[i], kStationRecordBytes);
  }
  *Query->BytesWritten = kStationTableAnswerBytes;
  Query->CopyOut = FALSE;
}

UCHAR SetByte(const OidSet* Set) { return *static_cast<const UCHAR*>(Set->InformationBuffer); }

USHORT SetUshort(const OidSet* Set) {
  USHORT value;
  NdisMoveMemory(&value, Set->InformationBuffer, sizeof value);
  return value;
}

void SetChannel(AdapterContext* Adapter, UCHAR channel) {
  Adapter->Channel = channel;
  if (Adapter->SurveyRunning) {
    // The survey returns to the home channel it saved; the new one takes
    // its place when it lies in the same band.
    if (SameBand(Adapter->Survey.SavedHomeChannel, channel)) Adapter->Survey.SavedHomeChannel = channel;
    return;
  }
  if (SameBand(Adapter->HomeChannel, channel)) {
    Adapter->HomeChannel = channel;
    HalSwitchChannel(Adapter, channel);
  }
}

ULONG ConnectionStateAnswer(const AdapterContext* Adapter) {
  if (Adapter->LinkUp) return kConnectionAssociated;
  if (Adapter->IbssLinkUp) return kConnectionIbss;
  if (Adapter->SurveyRunning) return kConnectionSwitching;
  return kConnectionNone;
}

ULONG CurrentChannel(const AdapterContext* Adapter) {
  if (!Adapter->SurveyRunning) return Adapter->HomeChannel;
  if (Adapter->BandSwitchPending && (Adapter->LinkUp || Adapter->IbssLinkUp)) return Adapter->Survey.SavedHomeChannel;
  return Adapter->SwitchTargetChannel;
}

}  // namespace

BOOLEAN MpQueryVendorConfigOid(AdapterContext* Adapter, OidQuery* Query) {
  switch (Query->Oid) {
    case OID_ZX_GET_PREAMBLE:
      Query->Record[0] = static_cast<UCHAR>(Adapter->PreambleMode - 1);
      MpAnswerBytes(Query, Query->Record, 1);
      return TRUE;
    case OID_ZX_GET_CHANNEL_PLAN:
      MpAnswerUlong(Query, Adapter->ChannelPlan);
      return TRUE;
    case OID_ZX_BEACON_INTERVAL:
      NdisMoveMemory(Query->Record, &Adapter->AH_BcnIntv, sizeof(USHORT));
      MpAnswerBytes(Query, Query->Record, sizeof(USHORT));
      return TRUE;
    case OID_ZX_RF_CHIP_TYPE:
      MpAnswerUlong(Query, Adapter->RfChipType);
      return TRUE;
    case OID_ZX_CURRENT_CHANNEL:
      MpAnswerUlong(Query, CurrentChannel(Adapter));
      return TRUE;
    case OID_ZX_COUNTRY:
      MpAnswerUlong(Query, Adapter->ChnlPlanCountry);
      return TRUE;
    case OID_ZX_WEP_MISMATCH:
      MpAnswerUlong(Query, Adapter->WepKeyMismatch ? 1 : 0);
      return TRUE;
    case OID_ZX_SUPPORTED_MODES: {
      const UCHAR modes = HalGetSupportedWirelessModes(Adapter);
      // Bit 0 802.11b, bit 1 802.11b/g, bit 2 5 GHz, from the driver's mode
      // codes 2, 4 and 1.
      Query->Record[0] = kVendorReplyMarker;
      Query->Record[1] = static_cast<UCHAR>(((modes & 2) ? 1 : 0) | ((modes & 4) ? 2 : 0) | ((modes & 1) ? 4 : 0));
      Query->Record[2] = Query->Record[3] = 0;
      MpAnswerBytes(Query, Query->Record, 4);
      return TRUE;
    }
    case OID_ZX_TURBO_MODE:
      Query->Record[0] = Adapter->TurboMode;
      MpAnswerBytes(Query, Query->Record, 1);
      return TRUE;
    case OID_ZX_AP_MODE:
      Query->Record[0] = Adapter->ActingAsAp == 1 ? 1 : 0;
      MpAnswerBytes(Query, Query->Record, 1);
      return TRUE;
    case OID_ZX_AP_STATION_TABLE:
      AnswerStationTable(Adapter, Query);
      return TRUE;
    case OID_ZX_DTIM_PERIOD:
      MpAnswerUlong(Query, Adapter->DtimPeriod);
      return TRUE;
    case OID_ZX_CONNECTION_STATE:
      MpAnswerUlong(Query, ConnectionStateAnswer(Adapter));
      return TRUE;
    case OID_ZX_DEFAULT_KEY_ID:
      NdisMoveMemory(Query->Record, &Adapter->DefaultKeyId, sizeof(USHORT));
      MpAnswerBytes(Query, Query->Record, sizeof(USHORT));
      return TRUE;
    case OID_ZX_CAPABILITY_FLAGS:
      MpAnswerUlong(Query, kCapabilityFlags | (Adapter->Coalesce ? 1 : 0));
      return TRUE;
    case OID_ZX_RADIO_OFF:
      MpAnswerUlong(Query, Adapter->RFOff);
      return TRUE;
    case OID_ZX_WIRELESS_MODE:
      Query->Record[0] = Adapter->WirelessMode;
      MpAnswerBytes(Query, Query->Record, 1);
      return TRUE;
    case OID_ZX_MODE_RATES:
      switch (Adapter->WirelessMode) {
        case 1:
          MpAnswerBytes(Query, kModeRates + 4, 8);
          break;
        case 2:
          MpAnswerBytes(Query, kModeRates, 4);
          break;
        case 4:
        case 8:
          MpAnswerBytes(Query, kModeRates, sizeof kModeRates);
          break;
        default:
          MpAnswerUlong(Query, 0);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

BOOLEAN MpSetVendorConfigOid(AdapterContext* Adapter, OidSet* Set) {
  switch (Set->Oid) {
    case OID_ZX_CHANNEL:
      if (HasValue(Set, 1)) SetChannel(Adapter, SetByte(Set));
      return TRUE;
    case OID_ZX_ENCRYPTION_ALGORITHM:
      if (!HasValue(Set, 4)) return TRUE;
      Adapter->EncAlgorithm = MpSetBufferUlong(Set);
      MpUpdateCipherState(Adapter);
      MpInstallDefaultKeys(Adapter);
      return TRUE;
    case OID_ZX_SET_PREAMBLE:
      if (HasValue(Set, 1)) Adapter->PreambleMode = static_cast<UCHAR>(SetByte(Set) + 1);
      return TRUE;
    case OID_ZX_BEACON_INTERVAL:
      if (HasValue(Set, 2)) Adapter->AH_BcnIntv = SetUshort(Set);
      return TRUE;
    case OID_ZX_RATE_ADAPTIVE:
      if (HasValue(Set, 4)) Adapter->bRateAdaptive = MpSetBufferUlong(Set) != 0 ? 1 : 0;
      return TRUE;
    case OID_ZX_SET_CHANNEL_PLAN:
      if (!HasValue(Set, 1)) return TRUE;
      Adapter->ChannelPlan = SetByte(Set);
      Adapter->AgedBssListCount = 0;
      Adapter->ScanListCount = 0;
      return TRUE;
    case OID_ZX_COUNTRY:
      if (!HasValue(Set, 1)) return TRUE;
      Adapter->ChnlPlanCountry = SetByte(Set);
      Adapter->ChannelPlan = HalChannelPlanForCountry(Adapter->ChnlPlanCountry);
      return TRUE;
    case OID_ZX_ROAM_TRAFFIC_RSSI:
      if (HasValue(Set, 4)) Adapter->RSSIRoamingHeavyTrafficThreshold = MpSetBufferUlong(Set);
      return TRUE;
    case OID_ZX_ROAM_WEAK_RSSI:
      if (HasValue(Set, 4)) Adapter->RSSIRoamingWeakSignalThreshold = MpSetBufferUlong(Set);
      return TRUE;
    case OID_ZX_TURBO_MODE:
      if (HasValue(Set, 1)) Adapter->TurboMode = SetByte(Set);
      return TRUE;
    case OID_ZX_DTIM_PERIOD:
      if (HasValue(Set, 4)) Adapter->DtimPeriod = MpSetBufferUlong(Set);
      return TRUE;
    case OID_ZX_AP_MODE:
      if (HasValue(Set, 4)) MacApSetMode(Adapter, MpSetBufferUlong(Set));
      return TRUE;
    case OID_ZX_WEP_KEY_LENGTH: {
      if (!HasValue(Set, 4)) return TRUE;
      const ULONG bits = MpSetBufferUlong(Set);
      if (bits == kWep40Bits) {
        Adapter->DataEncAlg = kDataEncWep40;
        Adapter->Key104Bit = 0;
      } else if (bits == kWep104Bits) {
        Adapter->DataEncAlg = kDataEncWep104;
        Adapter->Key104Bit = 1;
      }
      MpInstallDefaultKeys(Adapter);
      return TRUE;
    }
    case OID_ZX_DEFAULT_KEY_ID:
      if (!HasValue(Set, 2)) return TRUE;
      if (SetUshort(Set) < kWepKeySlots) {
        Adapter->DefaultKeyId = SetUshort(Set);
        MpInstallDefaultKeys(Adapter);
      }
      return TRUE;
    default:
      return FALSE;
  }
}
