// The key records and WEP default keys as the per-frame security reads
// them (both directions).
#pragma once

#include "driver/miniport/core/adapter.h"

namespace security_frame {

inline constexpr UCHAR kDataEncWep40 = 2;

inline bool IsGroup(const UCHAR* Address) { return (Address[0] & 0x01) != 0; }

inline bool KeySet(const AdapterContext* Adapter, ULONG Index) {
  return Index < kKeyRecordCount && Adapter->KeyRecords[Index].Length != 0;
}

inline const UCHAR* KeyBytes(const AdapterContext* Adapter, ULONG Index) {
  return Adapter->KeyRecords[Index].Buffer != nullptr ? Adapter->KeyRecords[Index].Buffer
                                                      : Adapter->KeyBuffers[Index];
}

// The WEP default key of Index: 40-bit with DataEncAlg 2, else 104-bit;
// null when it has not the length its kind needs.
inline const UCHAR* WepDefaultKey(const AdapterContext* Adapter, ULONG Index, ULONG* Length) {
  const TextHolder* keys40[] = {&Adapter->DefaultKey0, &Adapter->DefaultKey1, &Adapter->DefaultKey2,
                                &Adapter->DefaultKey3};
  const TextHolder* keys104[] = {&Adapter->DefaultKeyW0, &Adapter->DefaultKeyW1, &Adapter->DefaultKeyW2,
                                 &Adapter->DefaultKeyW3};
  const bool wep40 = Adapter->DataEncAlg == kDataEncWep40;
  const TextHolder* key = wep40 ? keys40[Index & 3] : keys104[Index & 3];
  *Length = wep40 ? 5 : 13;
  if (key->Length != *Length || key->Buffer == nullptr) return nullptr;
  return key->Buffer;
}

}  // namespace security_frame
