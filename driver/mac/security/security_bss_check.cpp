// The check of a chosen BSS's WPA or RSN element against the configuration
// before the join: the element is parsed strictly in the form the own
// element uses (RSN with the WPA2 flag, else WPA), and an acceptable
// element hands its group cipher to the connection. The scan parser never
// changes the group cipher: only the BSS the station joins does, here.
#include "driver/mac/mgmt/bss_descriptor.h"
#include "driver/mac/node/connection_seams.h"
#include "driver/mac/security/security_element.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/cipher_state.h"

BOOLEAN MacCheckBssSecurity(AdapterContext* Adapter, const BssDescriptor* Entry) {
  const ULONG length = Entry->SecurityElementHolder.Length <= kBssSecurityElementRoom
                           ? Entry->SecurityElementHolder.Length
                           : kBssSecurityElementRoom;
  SecurityElementInfo info;
  if (SecParseWpaIe(Adapter, Entry->SecurityElement, length, &info, Adapter->Wpa2Enabled, TRUE) !=
      kSecElementOk)
    return FALSE;
  if (info.HasGroupSuite && !Adapter->LinkUp) {
    const ULONG group = SecSuiteTypeToCipher(info.GroupSuiteType);
    if (group != Adapter->GroupCipher) {
      Adapter->GroupCipher = group;
      MpUpdateCipherState(Adapter);
    }
  }
  return TRUE;
}
