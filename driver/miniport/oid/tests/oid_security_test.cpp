// The security OID cases on a started card, as tables of requests: the
// authentication mode and encryption status sets and their answers, WEP
// keys and WPA keys added and removed with their length, key index flag,
// group and pairwise and BSSID rules and status codes, the reload of the
// defaults, the privacy filter and the capability record; and no key byte
// left anywhere the event log can show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "driver/mac/security/security_frame.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace miniport_testing {
namespace {

using Buffer = std::vector<UCHAR>;

void PutUlong(Buffer& b, size_t at, ULONG v) {
  std::memcpy(b.data() + at, &v, 4);
}

// NDIS_802_11_WEP: Length, KeyIndex, KeyLength, key material from 12.
Buffer WepRecord(ULONG keyIndex, ULONG keyLength, size_t materialBytes, UCHAR fill = 0x5A) {
  Buffer b(12 + materialBytes, fill);
  PutUlong(b, 0, static_cast<ULONG>(b.size()));
  PutUlong(b, 4, keyIndex);
  PutUlong(b, 8, keyLength);
  return b;
}

// NDIS_802_11_KEY: Length, KeyIndex, KeyLength, BSSID at 12, KeyRSC at 24,
// key material from 32.
Buffer KeyRecord(ULONG keyIndex, ULONG keyLength, const Buffer& bssid, size_t materialBytes,
                 UCHAR fill = 0x5A) {
  Buffer b(32 + materialBytes, fill);
  PutUlong(b, 0, static_cast<ULONG>(b.size()));
  PutUlong(b, 4, keyIndex);
  PutUlong(b, 8, keyLength);
  std::copy(bssid.begin(), bssid.end(), b.begin() + 12);
  std::fill(b.begin() + 24, b.begin() + 32, 0);
  return b;
}

// NDIS_802_11_REMOVE_KEY: Length, KeyIndex, BSSID at 8.
Buffer RemoveKeyRecord(ULONG keyIndex, const Buffer& bssid) {
  Buffer b(16, 0);
  PutUlong(b, 0, 16);
  PutUlong(b, 4, keyIndex);
  std::copy(bssid.begin(), bssid.end(), b.begin() + 8);
  return b;
}

const Buffer kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const Buffer kAp = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const NDIS_STATUS kOk = NDIS_STATUS_SUCCESS;
const NDIS_STATUS kData = NDIS_STATUS_INVALID_DATA;
const NDIS_STATUS kLength = NDIS_STATUS_INVALID_LENGTH;

class OidSecurityTest : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    PlugCard();
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    Adapter()->SupportWPA = 1;
    Adapter()->SupportWPA2 = 1;
    Adapter()->SupportAES = 1;
    Adapter()->NetworkType = 1;  // infrastructure
  }
  NDIS_STATUS SetUlong(NDIS_OID oid, ULONG v) { return Set(miniport_, oid, UlongBytes(v)).status; }
  ULONG QueryUlong(NDIS_OID oid) {
    const OidAnswer a = Query(miniport_, oid, 4);
    EXPECT_EQ(a.status, kOk);
    return a.Ulong();
  }
};

struct SetRow {
  const char* why;
  NDIS_OID oid;
  Buffer content;
  NDIS_STATUS status;
  ULONG bytesRead;
  ULONG bytesNeeded;
};

TEST_F(OidSecurityTest, SetBuffersOfEveryLengthAnswerTheirStatus) {
  const SetRow rows[] = {
      {"authentication mode, 3 bytes", OID_802_11_AUTHENTICATION_MODE, Buffer(3), kLength, 0, 4},
      {"authentication mode, open", OID_802_11_AUTHENTICATION_MODE, UlongBytes(0), kOk, 4, 0},
      {"authentication mode 8: out of range", OID_802_11_AUTHENTICATION_MODE, UlongBytes(8), kData, 4, 0},
      {"authentication mode -1: out of range", OID_802_11_AUTHENTICATION_MODE, UlongBytes(0xFFFFFFFF), kData, 4, 0},
      {"vendor security state, 3 bytes", OID_ZX_SECURITY_STATE, Buffer(3), kLength, 0, 4},
      {"WEP status, no buffer", OID_802_11_WEP_STATUS, {}, kLength, 0, 4},
      {"WEP status, unsupported value: nothing changes", OID_802_11_WEP_STATUS, UlongBytes(9), kOk, 4, 0},
      {"WEP status, longer buffer", OID_802_11_WEP_STATUS, Buffer(8), kOk, 8, 0},
      {"add WEP, 15 bytes", OID_802_11_ADD_WEP, Buffer(15), kLength, 0, 16},
      {"add WEP, key past the buffer", OID_802_11_ADD_WEP, WepRecord(0, 13, 5), kLength, 0, 25},
      {"add WEP, 5-byte key", OID_802_11_ADD_WEP, WepRecord(0x80000000, 5, 5), kOk, 17, 0},
      {"add WEP, 33-byte key", OID_802_11_ADD_WEP, WepRecord(0, 33, 33), kData, 0, 0},
      {"add WEP, index 4", OID_802_11_ADD_WEP, WepRecord(4, 5, 5), kData, 0, 0},
      {"add WEP, index 4 without key", OID_802_11_ADD_WEP, WepRecord(4, 0, 4), kOk, 16, 0},
      {"remove WEP, 3 bytes", OID_802_11_REMOVE_WEP, Buffer(3), kLength, 0, 4},
      {"remove WEP, index 1", OID_802_11_REMOVE_WEP, UlongBytes(1), kOk, 4, 0},
      {"add key, 31 bytes", OID_802_11_ADD_KEY, Buffer(31), kLength, 0, 32},
      {"add key, key past the buffer", OID_802_11_ADD_KEY, KeyRecord(0, 16, kBroadcast, 8), kLength, 0, 48},
      {"add key, length field 0xFFFFFFFF", OID_802_11_ADD_KEY, KeyRecord(0, 0xFFFFFFFF, kBroadcast, 8),
       kLength, 0, 0xFFFFFFFF},
      {"add key (WEP), pairwise without the transmit bit", OID_802_11_ADD_KEY,
       KeyRecord(0x40000000, 16, kAp, 16), kData, 0, 0},
      {"add key (WEP), pairwise to broadcast", OID_802_11_ADD_KEY, KeyRecord(0xC0000000, 16, kBroadcast, 16),
       kData, 0, 0},
      {"add key (WEP), pairwise of 13 bytes", OID_802_11_ADD_KEY, KeyRecord(0xC0000000, 13, kAp, 13), kData, 0, 0},
      {"add key (WEP), pairwise with an index", OID_802_11_ADD_KEY, KeyRecord(0xC0000001, 16, kAp, 16), kData, 0, 0},
      {"add key (WEP), group of 13 bytes", OID_802_11_ADD_KEY, KeyRecord(0x80000002, 13, kBroadcast, 13), kOk, 45, 0},
      {"remove key, 13 bytes", OID_802_11_REMOVE_KEY, Buffer(13), kLength, 0, 14},
      {"remove key (WEP), transmit bit with a group BSSID", OID_802_11_REMOVE_KEY,
       RemoveKeyRecord(0x80000000, kBroadcast), kData, 0, 0},
      {"remove key (WEP), pairwise bit with a unicast BSSID", OID_802_11_REMOVE_KEY,
       RemoveKeyRecord(0x40000000, kAp), kData, 0, 0},
      {"remove key (WEP), index 4", OID_802_11_REMOVE_KEY, RemoveKeyRecord(4, kBroadcast), kData, 0, 0},
      {"remove key (WEP), index 2 of the group", OID_802_11_REMOVE_KEY, RemoveKeyRecord(2, kBroadcast), kOk, 16, 0},
      {"reload defaults, 3 bytes", OID_802_11_RELOAD_DEFAULTS, Buffer(3), kLength, 0, 4},
      {"reload defaults", OID_802_11_RELOAD_DEFAULTS, UlongBytes(0), kOk, 4, 0},
      {"privacy filter, 3 bytes: no bytes needed", OID_802_11_PRIVACY_FILTER, Buffer(3), kLength, 0, 0},
      {"privacy filter", OID_802_11_PRIVACY_FILTER, UlongBytes(1), kOk, 4, 0},
      {"capability set: accepted", OID_802_11_CAPABILITY, {}, kOk, 0, 0},
  };
  for (const SetRow& r : rows) {
    SCOPED_TRACE(r.why);
    const OidAnswer a = Set(miniport_, r.oid, r.content);
    EXPECT_TRUE(a.guardIntact);
    EXPECT_EQ(a.status, r.status);
    EXPECT_EQ(a.bytesDone, r.bytesRead);
    EXPECT_EQ(a.bytesNeeded, r.bytesNeeded);
  }
}

TEST_F(OidSecurityTest, AuthenticationModeSetsTheWpaFlagsAndIsAnswered) {
  struct Row {
    const char* why;
    ULONG mode;
    UCHAR supportWpa2;
    NDIS_STATUS status;
    ULONG answer;
    UCHAR wpa, wpa2;
  };
  const Row rows[] = {
      {"shared", 1, 1, kOk, 1, 0, 0},
      {"auto switch answers 2", 2, 1, kOk, 2, 0, 0},
      {"WPA-PSK", 4, 1, kOk, 4, 1, 0},
      {"WPA2-PSK", 7, 1, kOk, 7, 1, 1},
      {"WPA2 without WPA2 support: flags as they were", 6, 0, kOk, 6, 1, 0},
      {"out of range: WPA off", 9, 1, kData, 9, 0, 0},
  };
  // Rows run in order; the one without WPA2 support follows WPA2-PSK, so
  // it first goes back to WPA-PSK.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Adapter()->SupportWPA2 = r.supportWpa2;
    if (!r.supportWpa2) {
      ASSERT_EQ(SetUlong(OID_802_11_AUTHENTICATION_MODE, 4), kOk);
    }
    EXPECT_EQ(SetUlong(OID_802_11_AUTHENTICATION_MODE, r.mode), r.status);
    EXPECT_EQ(QueryUlong(OID_802_11_AUTHENTICATION_MODE), r.answer);
    EXPECT_EQ(Adapter()->WpaEnabled, r.wpa);
    EXPECT_EQ(Adapter()->Wpa2Enabled, r.wpa2);
  }
}

TEST_F(OidSecurityTest, WepKeysAndTheEncryptionStatusAnswer) {
  // No key: WEP enabled answers key absent.
  ASSERT_EQ(SetUlong(OID_802_11_WEP_STATUS, 0), kOk);
  EXPECT_EQ(QueryUlong(OID_802_11_WEP_STATUS), 2u);
  // A 13-byte transmit key at index 1: the key id, the 104-bit set, DataEncAlg 3.
  ASSERT_EQ(Set(miniport_, OID_802_11_ADD_WEP, WepRecord(0x80000001, 13, 13)).status, kOk);
  EXPECT_EQ(Adapter()->DefaultKeyId, 1);
  EXPECT_EQ(Adapter()->DataEncAlg, 3);
  EXPECT_EQ(Adapter()->DefaultKeyW1.Length, 13);
  EXPECT_EQ(QueryUlong(OID_802_11_WEP_STATUS), 0u);
  // A 5-byte key at index 0: the 40-bit set, DataEncAlg 2.
  ASSERT_EQ(Set(miniport_, OID_802_11_ADD_WEP, WepRecord(0, 5, 5)).status, kOk);
  EXPECT_EQ(Adapter()->DataEncAlg, 2);
  EXPECT_EQ(Adapter()->DefaultKey0.Length, 5);
  EXPECT_EQ(QueryUlong(OID_802_11_WEP_STATUS), 0u);
  // Removed again: key absent.
  ASSERT_EQ(SetUlong(OID_802_11_REMOVE_WEP, 0), kOk);
  EXPECT_EQ(Adapter()->DefaultKey0.Length, 0);
  EXPECT_EQ(QueryUlong(OID_802_11_WEP_STATUS), 2u);
  // Disabled: with the 104-bit key still present, "disabled".
  ASSERT_EQ(SetUlong(OID_802_11_WEP_STATUS, 1), kOk);
  EXPECT_EQ(Adapter()->EncAlgorithm, 6u);
  EXPECT_EQ(QueryUlong(OID_802_11_WEP_STATUS), 1u);
  // Reload defaults empties every key.
  ASSERT_EQ(SetUlong(OID_802_11_RELOAD_DEFAULTS, 0), kOk);
  EXPECT_EQ(Adapter()->DefaultKeyW1.Length, 0);
  EXPECT_EQ(QueryUlong(OID_802_11_WEP_STATUS), 2u);
}

// With CCX, a WEP key also becomes its 16-byte CKIP form in the WPA key of
// its index, and the CKIP key indexes follow the keys installed.
TEST_F(OidSecurityTest, CcxWepKeysTakeTheirCkipForm) {
  Adapter()->SupportCCX = 1;
  ASSERT_EQ(SetUlong(OID_802_11_WEP_STATUS, 0), kOk);  // WEP
  struct Row {
    const char* why;
    ULONG keyIndex;
    Buffer key;
    Buffer ckip;            // the WPA-set key of the index afterwards
    ULONG pairwise, group;  // the key indexes afterwards
  };
  const Buffer k5 = {1, 2, 3, 4, 5};
  const Buffer k13 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  const Row rows[] = {
      {"5 bytes at 1: three times and its first byte; no key 2 or 3 yet: the group index", 1, k5,
       {1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1}, 0, 1},
      {"13 bytes at 2 and its first three bytes", 2, k13, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 1, 2, 3},
       0, 2},
      {"then index 0 is the pairwise index", 0, k5, {1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1}, 0, 2},
      {"index 3 the group index", 3, k5, {1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1}, 0, 3},
      {"after key 3, index 2 leaves the group index", 2, k5, {1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1},
       0, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Buffer record = WepRecord(r.keyIndex, static_cast<ULONG>(r.key.size()), r.key.size());
    std::copy(r.key.begin(), r.key.end(), record.begin() + 12);
    ASSERT_EQ(Set(miniport_, OID_802_11_ADD_WEP, record).status, kOk);
    const auto& key = Adapter()->KeyRecords[r.keyIndex];
    ASSERT_EQ(key.Length, 16);
    EXPECT_EQ(Buffer(key.Buffer, key.Buffer + 16), r.ckip);
    EXPECT_EQ(Adapter()->PairwiseKeyIndex, r.pairwise);
    EXPECT_EQ(Adapter()->GroupKeyIndex, r.group);
  }
  EXPECT_EQ(Adapter()->CkipPairwiseKeyPresent, 1);
  // A 13-byte key empties the 5-byte key of index 0.
  ASSERT_EQ(Adapter()->DefaultKey0.Length, 5);
  Buffer k13At1 = WepRecord(1, 13, 13);
  ASSERT_EQ(Set(miniport_, OID_802_11_ADD_WEP, k13At1).status, kOk);
  EXPECT_EQ(Adapter()->DefaultKey0.Length, 0);
  // Without CCX the WPA set is left alone.
  Adapter()->SupportCCX = 0;
  Adapter()->KeyRecords[1].Length = 0;
  ASSERT_EQ(Set(miniport_, OID_802_11_ADD_WEP, WepRecord(1, 5, 5)).status, kOk);
  EXPECT_EQ(Adapter()->KeyRecords[1].Length, 0);
}

// WEP with WPA-None in an ad hoc network disconnects the media instead of
// installing the keys.
TEST_F(OidSecurityTest, WepWithWpaNoneAdHocDisconnects) {
  class Recorder : public kernel::BoundProtocol {
   public:
    void Status(NDIS_STATUS status, const void*, UINT) override { statuses.push_back(status); }
    std::vector<NDIS_STATUS> statuses;
  } recorder;
  kernel::BindProtocol(miniport_, &recorder);
  ASSERT_EQ(SetUlong(OID_802_11_AUTHENTICATION_MODE, 5), kOk);  // WPA-None
  Adapter()->NetworkType = 1;
  ASSERT_EQ(SetUlong(OID_802_11_WEP_STATUS, 0), kOk);
  EXPECT_TRUE(recorder.statuses.empty()) << "infrastructure: no disconnection";
  Adapter()->NetworkType = 0;
  ASSERT_EQ(SetUlong(OID_802_11_WEP_STATUS, 0), kOk);
  ASSERT_EQ(recorder.statuses.size(), 1u);
  EXPECT_EQ(recorder.statuses[0], NDIS_STATUS_MEDIA_DISCONNECT);
  ASSERT_EQ(SetUlong(OID_802_11_WEP_STATUS, 4), kOk);  // TKIP: a usable combination
  EXPECT_EQ(recorder.statuses.size(), 1u);
}

TEST_F(OidSecurityTest, WpaKeysFollowTheirIndexFlagLengthAndBssidRules) {
  ASSERT_EQ(SetUlong(OID_802_11_AUTHENTICATION_MODE, 4), kOk);  // WPA-PSK
  ASSERT_EQ(SetUlong(OID_802_11_WEP_STATUS, 4), kOk);           // TKIP
  EXPECT_EQ(QueryUlong(OID_802_11_WEP_STATUS), 5u);              // no key yet
  struct Row {
    const char* why;
    Buffer record;
    NDIS_STATUS status;
    int slot;           // the key record that then holds the key (-1: none)
    USHORT length;
  };
  const Row rows[] = {
      {"pairwise to broadcast", KeyRecord(0xC0000000, 16, kBroadcast, 16), kData, -1, 0},
      {"pairwise without the transmit bit", KeyRecord(0x40000000, 32, kAp, 32), kData, -1, 0},
      {"pairwise with an index", KeyRecord(0xC0000002, 32, kAp, 32), kData, -1, 0},
      {"pairwise of 24 bytes", KeyRecord(0xC0000000, 24, kAp, 24), kData, -1, 0},
      {"TKIP group of 40 bytes", KeyRecord(0x00000001, 40, kBroadcast, 40), kData, -1, 0},
      {"a key longer than its 80-byte buffer", KeyRecord(0x00000001, 81, kBroadcast, 81), kData, -1, 0},
      {"pairwise TKIP key", KeyRecord(0xC0000000, 32, kAp, 32), kOk, 0, 32},
      {"group key at index 1", KeyRecord(0x00000001, 32, kBroadcast, 32), kOk, 1, 32},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(Set(miniport_, OID_802_11_ADD_KEY, r.record).status, r.status);
    if (r.slot >= 0) {
      EXPECT_EQ(Adapter()->KeyRecords[r.slot].Length, r.length);
      EXPECT_EQ(Adapter()->KeyBuffers[r.slot][0], 0x5A);
    }
  }
  EXPECT_EQ(Adapter()->PairwiseKeyIndex, 0u);
  EXPECT_EQ(Adapter()->GroupKeyIndex, 1u);
  EXPECT_EQ(QueryUlong(OID_802_11_WEP_STATUS), 4u);

  // The receive counter from KeyRSC r0-r5 with bit 29.
  Buffer withRsc = KeyRecord(0x20000002, 32, kBroadcast, 32);
  const UCHAR rsc[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  std::copy(rsc, rsc + 6, withRsc.begin() + 24);
  ASSERT_EQ(Set(miniport_, OID_802_11_ADD_KEY, withRsc).status, kOk);
  EXPECT_EQ(Adapter()->GroupRxIv32, 0x05060102u);
  EXPECT_EQ(Adapter()->GroupRxIv16, 0x0304);
  // The replay check of the key starts there, the RSC read as TSC0 first:
  // a group frame of key id 2 at TSC 06:05:04:03:02:01 is a replay, the
  // next TSC is not.
  for (const auto& [tsc0, fresh] : {std::pair<UCHAR, bool>{0x01, false}, {0x02, true}}) {
    Buffer frame = {0x08, 0x42, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    frame.insert(frame.end(), kAp.begin(), kAp.end());
    frame.insert(frame.end(), kAp.begin(), kAp.end());
    frame.insert(frame.end(), {0x20, 0x00, 0x02, 0x22, tsc0, 0xA0, 0x03, 0x04, 0x05, 0x06});
    frame.resize(frame.size() + 20, 0);
    EXPECT_EQ(SecRxCounterFresh(Adapter(), frame.data()) != FALSE, fresh) << int(tsc0);
  }

  // Removal: bit 31 or bits 2-27 refused; the pairwise bit alone empties index 0.
  EXPECT_EQ(Set(miniport_, OID_802_11_REMOVE_KEY, RemoveKeyRecord(0x80000000, kAp)).status, kData);
  EXPECT_EQ(Set(miniport_, OID_802_11_REMOVE_KEY, RemoveKeyRecord(0x00000004, kAp)).status, kData);
  EXPECT_EQ(Adapter()->KeyRecords[0].Length, 32);
  EXPECT_EQ(Set(miniport_, OID_802_11_REMOVE_KEY, RemoveKeyRecord(0x40000000, kAp)).status, kOk);
  EXPECT_EQ(Adapter()->KeyRecords[0].Length, 0);
  EXPECT_TRUE(std::all_of(Adapter()->KeyBuffers[0], Adapter()->KeyBuffers[0] + 80,
                          [](UCHAR b) { return b == 0; }))
      << "a removed key's bytes stay behind";
}

TEST_F(OidSecurityTest, CapabilityRecordAndFixedAnswers) {
  const OidAnswer a = Query(miniport_, OID_802_11_CAPABILITY, 128);
  ASSERT_EQ(a.status, kOk);
  EXPECT_EQ(a.bytesDone, 128u);
  EXPECT_EQ(a.Ulong(0), 128u);  // Length
  EXPECT_EQ(a.Ulong(4), 2u);    // Version
  EXPECT_EQ(a.Ulong(8), 16u);   // PMKIDs
  EXPECT_EQ(a.Ulong(12), 14u);  // pairs
  // (open, disabled), (open, WEP), (shared, disabled), (shared, WEP), then
  // modes 3 to 7 each with TKIP (4) and AES (6).
  const ULONG pairs[14][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {3, 4}, {3, 6}, {4, 4},
                              {4, 6}, {5, 4}, {5, 6}, {6, 4}, {6, 6}, {7, 4}, {7, 6}};
  for (size_t i = 0; i < 14; ++i) {
    EXPECT_EQ(a.Ulong(16 + 8 * i), pairs[i][0]) << i;
    EXPECT_EQ(a.Ulong(20 + 8 * i), pairs[i][1]) << i;
  }
  for (NDIS_OID oid : {OID_802_11_PRIVACY_FILTER, OID_802_11_ADD_KEY, OID_802_11_REMOVE_KEY, OID_802_11_PMKID})
    EXPECT_EQ(QueryUlong(oid), 0u) << std::hex << oid;
}

// Keys installed and removed through every path leave none of their bytes
// in the event log's answer.
TEST_F(OidSecurityTest, NoKeyMaterialInTheEventLog) {
  const UCHAR fill = 0xC3;
  ASSERT_EQ(Set(miniport_, OID_802_11_ADD_WEP, WepRecord(0x80000000, 13, 13, fill)).status, kOk);
  ASSERT_EQ(Set(miniport_, OID_802_11_ADD_KEY, KeyRecord(0x80000001, 5, kBroadcast, 5, fill)).status, kOk);
  ASSERT_EQ(SetUlong(OID_802_11_AUTHENTICATION_MODE, 7), kOk);
  ASSERT_EQ(SetUlong(OID_802_11_WEP_STATUS, 6), kOk);
  ASSERT_EQ(Set(miniport_, OID_802_11_ADD_KEY, KeyRecord(0xC0000000, 16, kAp, 16, fill)).status, kOk);
  ASSERT_EQ(Set(miniport_, OID_802_11_REMOVE_KEY, RemoveKeyRecord(0x40000000, kAp)).status, kOk);
  const OidAnswer log = Query(miniport_, OID_ZX_EVENT_LOG, 16384);
  ASSERT_EQ(log.status, kOk);
  const Buffer run(5, fill);
  EXPECT_EQ(std::search(log.bytes.begin(), log.bytes.begin() + log.bytesDone, run.begin(), run.end()),
            log.bytes.begin() + log.bytesDone);
}

}  // namespace
}  // namespace miniport_testing
