// The PMKID cache of WPA2: the pairwise master key identifiers a supplicant
// hands over by OID_802_11_PMKID, kept per BSSID for the current network;
// the cached PMKID of the target offered in the association request's RSN
// element; and the list of pre-authentication candidates (the other BSSs
// of the network heard) indicated to the supplicant.
#pragma once

#include <cstddef>

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

inline constexpr ULONG kPmkidCacheEntries = 16;
inline constexpr ULONG kPmkidLength = 16;
inline constexpr ULONG kPmkidSsidRoom = 32;

// One cache entry; the SSID is the one current when it was stored.
struct PmkidEntry {
  UCHAR Used;
  UCHAR Bssid[6];
  UCHAR Pmkid[kPmkidLength];
  UCHAR Ssid[kPmkidSsidRoom];
  USHORT SsidLength;
};

// NDIS_802_11_PMKID: Length, BSSIDInfoCount, then the records.
inline constexpr ULONG kPmkidListHeader = 8;
inline constexpr ULONG kPmkidRecordBytes = 22;  // BSSID, PMKID

// The candidate-list indication: status type 2, version 1, the count, then
// {BSSID, 2 bytes 0, flags} per candidate (flag bit 0: pre-authentication).
inline constexpr ULONG kPmkidCandidateStatusType = 2;
inline constexpr ULONG kPmkidCandidateVersion = 1;
inline constexpr ULONG kPmkidCandidatesMax = 16;
inline constexpr ULONG kPmkidCandidatePreauth = 0x01;
struct PmkidCandidate {
  UCHAR Bssid[6];
  UCHAR Reserved[2];
  ULONG Flags;
};
struct PmkidCandidateList {
  ULONG StatusType;
  ULONG Version;
  ULONG NumCandidates;
  PmkidCandidate Candidates[kPmkidCandidatesMax];
};
static_assert(sizeof(PmkidCandidate) == 12);
static_assert(offsetof(PmkidCandidate, Flags) == 8);
static_assert(offsetof(PmkidCandidateList, Candidates) == 12);

// The bytes an OID_802_11_PMKID set of Length bytes needs for the records
// it counts (at most 16 of them are read); 0 when the header is missing.
ULONG SecPmkidListBytesNeeded(const UCHAR* Buffer, ULONG Length);
// Applies a PMKID list whose records all lie in the buffer (checked with
// SecPmkidListBytesNeeded): entries of another network are freed, then each
// of the first 16 records replaces the PMKID of its BSSID's entry or takes
// the first free entry (a record without one is dropped).
void SecSetPmkidList(AdapterContext* Adapter, const UCHAR* Buffer);
// The index of the used entry of Bssid, or -1.
LONG SecFindPmkidEntry(const AdapterContext* Adapter, const UCHAR* Bssid);
// In infrastructure mode, with a cached PMKID for Bssid: the PMKID count 1
// and the PMKID appended to the own element body (18 bytes more).
void SecAppendPmkid(AdapterContext* Adapter, const UCHAR* Bssid);
// While linked with WPA or WPA2 and pre-authentication supported: lists
// the current BSS and the other BSSs of the current SSID that carry a WPA
// or RSN element, and indicates the list when CachedOk is FALSE or some
// candidate has no cached PMKID.
void SecIndicatePmkidCandidates(AdapterContext* Adapter, BOOLEAN CachedOk);
