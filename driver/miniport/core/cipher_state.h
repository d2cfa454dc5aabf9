// Security state the send path checks: the four key records and whether WPA
// or WPA2 is in use; and the cipher state that MpUpdateCipherState and
// MpInstallDefaultKeys (cipher_state.cpp) build from the cipher codes: who
// encrypts (software or chip), the IV and trailer lengths, the key indexes,
// the AES schedules and the OCB context, with what the key installation
// reads of the current association (its BSSID and security element).
#pragma once

#include "driver/mac/crypto/crypto_aes.h"
#include "driver/mac/crypto/crypto_cipher_suites.h"
#include "driver/mac/crypto/crypto_ocb.h"
#include "driver/mac/security/security_pmkid.h"
#include "platform/kernel/ndis/ndis_types.h"

inline constexpr UINT kKeyRecordCount = 4;
inline constexpr UINT kKeyRecordBytes = 80;
inline constexpr UINT kAssocSecurityElementBytes = 64;
inline constexpr UINT kRxReplayPriorities = 17;
inline constexpr UINT kBlockedBssids = 20;

// A BSSID refused after the countermeasures, with the time (100 ns units,
// the interrupt time) it was added.
struct BlockedBssid {
  UCHAR InUse;
  LONGLONG TimeAdded;
  UCHAR Bssid[6];
};

// {pointer to a buffer inside the adapter record, key length}.
struct KeyRecord {
  UCHAR* Buffer;
  USHORT Length;
};

struct CipherState {
  KeyRecord KeyRecords[kKeyRecordCount];
  UCHAR KeyBuffers[kKeyRecordCount][kKeyRecordBytes];
  UCHAR WpaEnabled;   // WPA or WPA2 in use
  UCHAR Wpa2Enabled;  // RSN element instead of the WPA element

  // Group cipher code (a copy of EncAlgorithm at initialisation, 2 when the
  // association's element names TKIP as group cipher).
  ULONG GroupCipher;
  // Pairwise state.
  UCHAR SwEncrypt;    // frames are encrypted by software
  UCHAR SwDecrypt;    // frames are decrypted by software
  UCHAR SwIntegrity;  // the MIC is added and checked by software
  ULONG IvLength;
  ULONG TrailerLength;
  ULONG CcmpMicLength;
  ULONGLONG TkipTxIv;      // the TKIP transmit sequence counter
  ULONG TkipTxIvCipher;    // the pairwise code plus one the counter was started under (0: none)
  // Group state.
  UCHAR GroupSw;
  ULONG GroupIvLength;
  ULONG GroupTrailerLength;
  // 1: the chip looks keys up by key index (pseudo addresses), not by address.
  UCHAR DefaultKeyMode;
  ULONG PairwiseKeyIndex;
  ULONG GroupKeyIndex;
  AesContext AesSchedules[kKeyRecordCount];  // one per key index
  OcbContext OcbKeyContext;
  UCHAR OcbSetupKey[kOcbKeyLength];          // the set-up key setting (default kOcbDefaultSetupKey)
  // Per-frame security state reset by MpUpdateCipherState.
  UCHAR FrameSecurityState[4];

  // Transmit counters of the software paths: the WEP IV (low 24 bits) and
  // the CKIP IV (24 bits). The TKIP TSC and CCMP PN is TkipTxIv.
  ULONG WepIvCounter;
  ULONG CkipIvCounter;
  // CKIP: the key permutation and MIC switches (nothing sets them yet, so
  // code 5 is plain WEP), the MIC sequence number and the key indexes'
  // bookkeeping of the CKIP keys installed through the WEP OIDs.
  UCHAR CkipPermuteOn;
  UCHAR CkipMicOn;
  ULONG CkipMicSequence;
  UCHAR CkipPairwiseKeyPresent;
  UCHAR CkipKey3Seen;
  // The reassembled MSDU held flat for its CKIP MIC check (receive path,
  // under AdapterLock).
  UCHAR CkipMicScratch[2400];
  // The last TSC or PN accepted per key index and priority (16 TIDs and
  // one for frames without QoS control), and whether one was.
  ULONGLONG RxReplayCounter[kKeyRecordCount][kRxReplayPriorities];
  UCHAR RxReplaySeen[kKeyRecordCount][kRxReplayPriorities];
  ULONG RxReplaysDropped;     // frames whose TSC or PN did not grow
  ULONG RxMicFailures;        // MSDUs whose Michael MIC did not verify
  // MIC failures: a 60-second window per key kind, the countermeasures
  // armed by a second failure, the BSSIDs refused for 60 seconds.
  UCHAR PairwiseMicFailure;
  UCHAR GroupMicFailure;
  UCHAR CountermeasuresArmed;
  BlockedBssid BlockedBssidList[kBlockedBssids];
  // The adapter-wide keys (cipher code 1, protected management frames).
  AdapterWideKeys AdapterKeys;

  // What the key installation reads of the current association, until the
  // MAC's join state takes them over: the BSSID and the security element
  // (the RSN element with WPA2, else the WPA element), without ID and length.
  UCHAR CurrentBssid[6];
  UCHAR AssocSecurityElement[kAssocSecurityElementBytes];
  USHORT AssocSecurityElementLength;

  // The PMKIDs of WPA2, per BSSID of the current network (OID path only).
  PmkidEntry PmkidCache[kPmkidCacheEntries];
};

struct AdapterContext;

// Security registers, by offset from the adapter's I/O base.
inline constexpr ULONG RegTxConfig = 0x40;        // 32 bits
inline constexpr ULONG RegSecurityConfig = 0xB0;  // 8 bits
inline constexpr ULONG RegCcmpSetup1 = 0xB1;      // 8 bits
inline constexpr ULONG RegCcmpSetup2 = 0xB2;      // 8 bits

// RegSecurityConfig bits.
inline constexpr UCHAR kSecurityDefaultKeyMode = 0x01;
inline constexpr UCHAR kSecurityChipEncrypts = 0x02;
inline constexpr UCHAR kSecurityChipDecrypts = 0x04;

// The TX configuration word from the registry settings (RegTxConfig).
ULONG MpTxConfigWord(const AdapterContext* Adapter);
// Derives the pairwise and group state from the cipher codes, rewrites
// RegTxConfig and sets the default-key mode.
void MpUpdateCipherState(AdapterContext* Adapter);
// Writes the four default (WEP) or group keys into the key table and
// programs RegSecurityConfig.
void MpInstallDefaultKeys(AdapterContext* Adapter);
// Empties the twelve default keys and the four key records (their bytes
// wiped) and the whole key table.
void MpClearDefaultKeys(AdapterContext* Adapter);
// Records the key index the pairwise (Kind 1) or group (Kind 0) key uses,
// then reinstalls the keys. An index beyond 0-3 changes nothing.
void MpSelectKeyIndex(AdapterContext* Adapter, ULONG KeyIndex, UCHAR Kind);
