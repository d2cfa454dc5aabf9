// What the security OID cases (oid_security.cpp) keep in AdapterContext:
// the authentication mode and its flags, the 104-bit key flag, the state
// saved for the restore request, the stored-only values and the receive
// sequence counters loaded with keys. The own WPA/RSN element body that the
// cases rebuild is the MAC's (OwnSecurityElement).
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

// The NDIS authentication mode itself is RxState::AuthenticationMode, which
// the receive path reads; the BSSID-list format flag is the MAC's.
struct SecurityOidState {
  UCHAR AuthAutoSwitch;       // mode 2: answered as 2 while set
  UCHAR Key104Bit;            // the default key in use has 13 bytes

  // Saved by the authentication mode and encryption status sets, taken
  // back by the restore request.
  ULONG SavedAuthenticationMode;
  UCHAR SavedAuthentAlg;
  UCHAR SavedWpaEnabled;
  UCHAR SavedDataEncAlg;
  ULONG SavedEncAlgorithm;
  UCHAR SecurityStateRestored;

  // Stored only.
  ULONG PrivacyFilter;
  ULONG ReloadDefaultsValue;

  // The answer of OID_802_11_ASSOCIATION_INFORMATION, built per query.
  UCHAR AssociationInformationAnswer[512];

  // Receive sequence counters loaded from a key's KeyRSC.
  ULONG PairwiseRxIv32;
  USHORT PairwiseRxIv16;
  ULONG GroupRxIv32;
  USHORT GroupRxIv16;
};
