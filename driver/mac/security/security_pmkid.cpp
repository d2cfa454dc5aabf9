// The PMKID cache, its use in the association request and the
// pre-authentication candidate list. The cache is written only by the OID
// path; the candidate list reads the scan list under BssListLock and is
// indicated after the lock is let go.
#include "driver/mac/security/security_pmkid.h"

#include <cstring>

#include "driver/mac/mgmt/bss_descriptor.h"
#include "driver/mac/security/security_element.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/deferred_callbacks.h"

namespace {

constexpr ULONG kAuthWpa = 3;
constexpr ULONG kAuthWpa2 = 6;
constexpr ULONG kCandidateListHeader = 12;
// The infrastructure mode value the operating system sets for a BSS.
constexpr ULONG kRawModeInfrastructure = 1;
constexpr USHORT kPmkidAppendBytes = 2 + kPmkidLength;

ULONG UlongAt(const UCHAR* p) {
  ULONG v;
  NdisMoveMemory(&v, p, sizeof v);
  return v;
}

bool SameAddress(const UCHAR* a, const UCHAR* b) { return std::memcmp(a, b, 6) == 0; }

// The same bytes over the current SSID's length, and the same length.
bool IsCurrentSsid(const AdapterContext* Adapter, const UCHAR* Ssid, ULONG Length) {
  const ULONG current = Adapter->CurrentSsid.Length;
  if (current != Length || current > kPmkidSsidRoom) return false;
  return current == 0 || std::memcmp(Ssid, Adapter->CurrentSsid.Bytes, current) == 0;
}

ULONG RecordsRead(ULONG Count) { return Count < kPmkidCacheEntries ? Count : kPmkidCacheEntries; }

}  // namespace

ULONG SecPmkidListBytesNeeded(const UCHAR* Buffer, ULONG Length) {
  if (Buffer == nullptr || Length < kPmkidListHeader) return 0;
  return kPmkidListHeader + kPmkidRecordBytes * RecordsRead(UlongAt(Buffer + 4));
}

void SecSetPmkidList(AdapterContext* Adapter, const UCHAR* Buffer) {
  for (PmkidEntry& e : Adapter->PmkidCache) {
    if (IsCurrentSsid(Adapter, e.Ssid, e.SsidLength)) continue;
    e.Used = 0;
    NdisZeroMemory(e.Bssid, sizeof e.Bssid);
    NdisZeroMemory(e.Pmkid, sizeof e.Pmkid);
    e.SsidLength = 0;
  }
  const ULONG count = RecordsRead(UlongAt(Buffer + 4));
  for (ULONG i = 0; i < count; ++i) {
    const UCHAR* record = Buffer + kPmkidListHeader + kPmkidRecordBytes * i;
    const LONG found = SecFindPmkidEntry(Adapter, record);
    if (found >= 0) {
      NdisMoveMemory(Adapter->PmkidCache[found].Pmkid, record + 6, kPmkidLength);
      continue;
    }
    for (PmkidEntry& e : Adapter->PmkidCache) {
      if (e.Used) continue;
      e.Used = 1;
      NdisMoveMemory(e.Bssid, record, 6);
      NdisMoveMemory(e.Pmkid, record + 6, kPmkidLength);
      const ULONG ssidLength = Adapter->CurrentSsid.Length <= kPmkidSsidRoom ? Adapter->CurrentSsid.Length
                                                                              : kPmkidSsidRoom;
      NdisZeroMemory(e.Ssid, sizeof e.Ssid);
      if (ssidLength != 0) NdisMoveMemory(e.Ssid, Adapter->CurrentSsid.Bytes, ssidLength);
      e.SsidLength = static_cast<USHORT>(ssidLength);
      break;
    }
  }
}

LONG SecFindPmkidEntry(const AdapterContext* Adapter, const UCHAR* Bssid) {
  for (ULONG i = 0; i < kPmkidCacheEntries; ++i) {
    const PmkidEntry& e = Adapter->PmkidCache[i];
    if (e.Used && SameAddress(e.Bssid, Bssid)) return static_cast<LONG>(i);
  }
  return -1;
}

void SecAppendPmkid(AdapterContext* Adapter, const UCHAR* Bssid) {
  // Only once the operating system has asked for a BSS: the registry's
  // network type alone says nothing of what the cached PMKID was made for.
  if (Adapter->RawInfrastructureMode != kRawModeInfrastructure) return;
  const LONG found = SecFindPmkidEntry(Adapter, Bssid);
  if (found < 0) return;
  const USHORT length = Adapter->OwnSecurityElementLength;
  if (ULONG{length} + kPmkidAppendBytes > sizeof Adapter->OwnSecurityElement) return;
  UCHAR* at = Adapter->OwnSecurityElement + length;
  at[0] = 1;
  at[1] = 0;
  NdisMoveMemory(at + 2, Adapter->PmkidCache[found].Pmkid, kPmkidLength);
  Adapter->OwnSecurityElementLength = static_cast<USHORT>(length + kPmkidAppendBytes);
}

void SecIndicatePmkidCandidates(AdapterContext* Adapter, BOOLEAN CachedOk) {
  if (!Adapter->LinkUp || !Adapter->SupportPreAuth) return;
  if (Adapter->AuthenticationMode != kAuthWpa2 && Adapter->AuthenticationMode != kAuthWpa) return;

  PmkidCandidateList list{};
  list.StatusType = kPmkidCandidateStatusType;
  list.Version = kPmkidCandidateVersion;
  NdisMoveMemory(list.Candidates[0].Bssid, Adapter->CurrentBssid, 6);
  list.Candidates[0].Flags = kPmkidCandidatePreauth;
  ULONG n = 1;
  bool indicate = !CachedOk;

  NdisAcquireSpinLock(&Adapter->BssListLock);
  const ULONG entries = Adapter->ScanListCount <= kBssListEntries ? Adapter->ScanListCount : kBssListEntries;
  for (ULONG i = 0; i < entries; ++i) {
    const BssDescriptor& e = Adapter->ScanList[i];
    if (!e.SecurityElementValid || e.SecurityElementHolder.Length == 0) continue;
    if (n == kPmkidCandidatesMax) break;
    if (SameAddress(e.Bssid, Adapter->CurrentBssid)) continue;
    if (!IsCurrentSsid(Adapter, e.Ssid, e.SsidHolder.Length)) continue;
    NdisMoveMemory(list.Candidates[n].Bssid, e.Bssid, 6);
    list.Candidates[n].Flags = e.PreAuthentication ? kPmkidCandidatePreauth : 0;
    ++n;
    if (SecFindPmkidEntry(Adapter, e.Bssid) < 0) indicate = true;
  }
  NdisReleaseSpinLock(&Adapter->BssListLock);

  if (!indicate) return;
  list.NumCandidates = n;
  NdisMIndicateStatus(Adapter->MiniportHandle, NDIS_STATUS_MEDIA_SPECIFIC_INDICATION, &list,
                      kCandidateListHeader + sizeof(PmkidCandidate) * n);
  NdisMIndicateStatusComplete(Adapter->MiniportHandle);
}

// Every 20 s while pre-authentication is supported: the candidates, when a
// WPA key of index 1 to 3 is present. The timer's guard holds the
// reference and stops it once the adapter halts or is removed.
void SecPreauthCandidateTimer(AdapterContext* Adapter) {
  for (ULONG i = 1; i < kKeyRecordCount; ++i) {
    if (Adapter->KeyRecords[i].Length != 0) {
      SecIndicatePmkidCandidates(Adapter, TRUE);
      return;
    }
  }
}
