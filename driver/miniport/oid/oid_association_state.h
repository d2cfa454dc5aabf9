// What the association and configuration OID cases (oid_association.cpp)
// keep in AdapterContext: the SSID of the latest SSID set, the raw
// infrastructure mode last set, the values that are only stored and
// answered back, and the answers of the SSID and configuration queries
// (which must outlive the query).
#pragma once

#include "driver/mac/node/connection_state.h"
#include "platform/kernel/ndis/ndis_types.h"

inline constexpr ULONG kConfigurationRecordBytes = 32;
inline constexpr ULONG kSsidAnswerBytes = 36;

struct AssociationOidState {
  SsidRecord LastRequestedSsid;
  ULONG RawInfrastructureMode;  // 0 until set; read by the PMKID append
  ULONG TxPowerLevelSet;
  ULONG RssiTrigger;
  UCHAR StoredConfiguration[kConfigurationRecordBytes];
  UCHAR QuerySsidAnswer[kSsidAnswerBytes];
  UCHAR QueryConfigurationAnswer[kConfigurationRecordBytes];
};
