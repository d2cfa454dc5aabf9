// The PMKID list, the pre-authentication candidates, the association
// information and the test indications through their OIDs on a started
// card: the cache's 16 entries, replacement and the drop of another
// network's entries; the candidate list indicated only when one is not
// cached (or when asked) and only while linked with WPA2; the cached PMKID
// behind the own RSN element; records whose counts or offsets lie refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "driver/mac/security/security_element.h"
#include "driver/mac/security/security_pmkid.h"
#include "driver/miniport/core/deferred_callbacks.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace miniport_testing {
namespace {

using Buffer = std::vector<UCHAR>;

// In the tables below kLength marks a record too short for its header, its count or a value it
// must carry, and kData one that is long enough but holds an offset, a length or a type that
// cannot be used.
const NDIS_STATUS kOk = NDIS_STATUS_SUCCESS;
const NDIS_STATUS kData = NDIS_STATUS_INVALID_DATA;
const NDIS_STATUS kLength = NDIS_STATUS_INVALID_LENGTH;

// memcpy allows an offset that is not aligned. The four bytes must already be in the buffer, as
// nothing here makes it grow.
void PutUlong(Buffer& b, size_t at, ULONG v) { std::memcpy(b.data() + at, &v, 4); }
ULONG UlongOf(const Buffer& b, size_t at) {
  ULONG v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
// Built from single bytes, low byte first; at() throws if the answer is shorter than the test
// expects.
USHORT UshortOf(const Buffer& b, size_t at) { return static_cast<USHORT>(b.at(at) | b.at(at + 1) << 8); }

Buffer Address(UCHAR last) { return {0x00, 0x11, 0x22, 0x33, 0x44, last}; }
// The parentheses matter: they give 16 bytes of one value, where braces would make a list of two
// bytes.
Buffer PmkidOf(UCHAR fill) { return Buffer(16, fill); }

// NDIS_802_11_PMKID with `count` in its header and the records given.
Buffer PmkidList(ULONG count, const std::vector<std::pair<Buffer, Buffer>>& records) {
  // The count is a parameter of its own so that a test can make it lie. The length field gets the
  // true size, which for one record is 8 + 6 + 16 = 30 bytes.
  Buffer b(8);
  for (const auto& [bssid, pmkid] : records) {
    b.insert(b.end(), bssid.begin(), bssid.end());
    b.insert(b.end(), pmkid.begin(), pmkid.end());
  }
  PutUlong(b, 0, static_cast<ULONG>(b.size()));
  PutUlong(b, 4, count);
  return b;
}
Buffer PmkidList(const std::vector<std::pair<Buffer, Buffer>>& records) {
  return PmkidList(static_cast<ULONG>(records.size()), records);
}

// Bound to the miniport as a protocol, it keeps each status indicated until Take fetches it. The
// mutex allows an indication to arrive on another thread than the test's.
class StatusRecorder : public kernel::BoundProtocol {
 public:
  void Status(NDIS_STATUS status, const void* buffer, UINT length) override {
    std::lock_guard lock(mutex_);
    const auto* p = static_cast<const UCHAR*>(buffer);
    // The bytes are copied because the buffer belongs to the indicating side and need not outlast
    // the call.
    statuses_.push_back({status, Buffer(p, p + length)});
  }
  std::vector<std::pair<NDIS_STATUS, Buffer>> Take() {
    std::lock_guard lock(mutex_);
    // The exchange leaves an empty list behind, so each Take reports only what came since the one
    // before. Tests also call it to throw away what their preparation caused.
    return std::exchange(statuses_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<NDIS_STATUS, Buffer>> statuses_;
};

// Sets and queries go through the OIDs, while link state, scan list and association results are
// written into the adapter, so no access point is needed. The recorder shows what the driver tells
// its protocols in answer.
class OidAssociationTest : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    PlugCard();
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    // Binding needs the miniport that Start has brought up, so statuses from the start itself are
    // not recorded.
    kernel::BindProtocol(miniport_, &recorder_);
    AdapterContext* a = Adapter();
    a->SupportWPA = 1;
    a->SupportWPA2 = 1;
    a->SupportAES = 1;
    a->NetworkType = 1;  // infrastructure
    SetSsid("home");
  }
  void SetSsid(const char* ssid) {
    AdapterContext* a = Adapter();
    // The whole array is cleared first, so that a shorter name leaves nothing of a longer one
    // behind its end.
    NdisZeroMemory(a->CurrentSsid.Bytes, sizeof a->CurrentSsid.Bytes);
    std::memcpy(a->CurrentSsid.Bytes, ssid, std::strlen(ssid));
    a->CurrentSsid.Length = static_cast<ULONG>(std::strlen(ssid));
  }
  // A scan-list entry: its BSSID, SSID, whether it carries a security
  // element and its pre-authentication flag.
  void AddScanEntry(const Buffer& bssid, const char* ssid, bool element, UCHAR preAuth) {
    AdapterContext* a = Adapter();
    // The entry goes behind the last one without a check for room; the tests that use it set
    // ScanListCount to 0 first.
    BssDescriptor& d = a->ScanList[a->ScanListCount++];
    std::copy(bssid.begin(), bssid.end(), d.Bssid);
    std::memcpy(d.Ssid, ssid, std::strlen(ssid));
    // Both holders point into the descriptor itself, so an entry has to stay where it was built.
    d.SsidHolder = {d.Ssid, static_cast<USHORT>(std::strlen(ssid))};
    d.SecurityElementValid = element ? 1 : 0;
    // Only the flag and the length are set here; the element's bytes are left as they are.
    d.SecurityElementHolder = {d.SecurityElement, static_cast<USHORT>(element ? 20 : 0)};
    d.PreAuthentication = preAuth;
  }
  std::vector<Buffer> CachedPmkids() {
    std::vector<Buffer> out;
    // The entries come in slot order, so comparing the whole result also checks that no other slot
    // is in use.
    for (const PmkidEntry& e : Adapter()->PmkidCache)
      if (e.Used) out.push_back(Buffer(e.Pmkid, e.Pmkid + 16));
    return out;
  }
  StatusRecorder recorder_;
};

TEST_F(OidAssociationTest, PmkidListFillsReplacesAndDropsOtherNetworks) {
  // Twenty records: the first sixteen are kept.
  std::vector<std::pair<Buffer, Buffer>> twenty;
  for (UCHAR i = 0; i < 20; ++i) twenty.push_back({Address(i), PmkidOf(static_cast<UCHAR>(0x10 + i))});
  // The set succeeds although four of its records find no room, so the caller is not told of the
  // loss.
  ASSERT_EQ(Set(miniport_, OID_802_11_PMKID, PmkidList(twenty)).status, kOk);
  EXPECT_EQ(CachedPmkids().size(), 16u);
  // Slots fill in the order of the records: number 15 lies in slot 15, and number 16 is the first
  // left out.
  EXPECT_EQ(SecFindPmkidEntry(Adapter(), Address(15).data()), 15);
  EXPECT_EQ(SecFindPmkidEntry(Adapter(), Address(16).data()), -1);

  // The same BSSID again: its PMKID is replaced, still one entry.
  ASSERT_EQ(Set(miniport_, OID_802_11_PMKID, PmkidList({{Address(3), PmkidOf(0xEE)}})).status, kOk);
  EXPECT_EQ(CachedPmkids().size(), 16u);
  // Address(3) was the fourth record of the first set and still has slot 3, so the new PMKID is
  // written in place.
  EXPECT_EQ(Buffer(Adapter()->PmkidCache[3].Pmkid, Adapter()->PmkidCache[3].Pmkid + 16), PmkidOf(0xEE));

  // Records whose count needs more than the buffer, and short buffers:
  // refused, the cache as it was.
  struct Row {
    const char* why;
    Buffer content;
    ULONG needed;
  };
  // A record is 22 bytes, 6 of BSSID and 16 of PMKID. A count of two therefore needs 52 bytes
  // where 30 are given. The huge count is cut to 16 before the multiplication and asks for 360, so
  // it cannot overflow.
  const Row rows[] = {
      {"three bytes", Buffer(3), 0},
      {"a header cut short", Buffer(6), 8},
      {"a count of two with one record", PmkidList(2, {{Address(40), PmkidOf(1)}}), 8 + 2 * 22},
      {"a count beyond 16 reads 16", PmkidList(0xFFFFFFFF, {{Address(40), PmkidOf(1)}}), 8 + 16 * 22},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const OidAnswer a = Set(miniport_, OID_802_11_PMKID, r.content);
    EXPECT_EQ(a.status, kLength);
    EXPECT_EQ(a.bytesNeeded, r.needed);
    // In the last two rows the record for Address(40) is whole in itself, yet it must not be
    // taken, because the count it comes with is refused.
    EXPECT_EQ(SecFindPmkidEntry(Adapter(), Address(40).data()), -1);
  }
  EXPECT_EQ(CachedPmkids().size(), 16u);

  // Another network: its one record is all that remains.
  SetSsid("work");
  ASSERT_EQ(Set(miniport_, OID_802_11_PMKID, PmkidList({{Address(50), PmkidOf(0x77)}})).status, kOk);
  EXPECT_EQ(CachedPmkids(), std::vector<Buffer>{PmkidOf(0x77)});
  // The slots of the dropped entries are free again: the new record lands in slot 0.
  EXPECT_EQ(SecFindPmkidEntry(Adapter(), Address(50).data()), 0);
}

TEST_F(OidAssociationTest, CandidatesAreIndicatedWhenOneIsNotCachedOrWhenAsked) {
  AdapterContext* a = Adapter();
  ASSERT_EQ(Set(miniport_, OID_802_11_AUTHENTICATION_MODE, UlongBytes(6)).status, kOk);  // WPA2
  a->SupportPreAuth = 1;
  const Buffer current = Address(0xA0);
  std::copy(current.begin(), current.end(), a->CurrentBssid);
  a->ScanListCount = 0;
  AddScanEntry(Address(1), "home", true, 1);
  AddScanEntry(current, "home", true, 1);       // the current BSS: listed first, once
  AddScanEntry(Address(2), "homely", true, 1);  // another SSID
  AddScanEntry(Address(3), "home", false, 0);   // no security element
  AddScanEntry(Address(4), "home", true, 0);
  AddScanEntry(Address(5), "home", true, 1);
  // Entries 1 and 4 are cached; entry 5 and the current BSS are not.
  ASSERT_EQ(Set(miniport_, OID_802_11_PMKID,
                PmkidList({{Address(1), PmkidOf(1)}, {Address(4), PmkidOf(4)}}))
                .status,
            kOk);
  recorder_.Take();

  // The list {current, 1, 4, 5} as the indication lays it out.
  Buffer expected(12 + 4 * 12, 0);
  // The header is three ULONGs: the status type, 2 for a PMKID candidate list, then the version
  // and the number of candidates.
  PutUlong(expected, 0, 2);
  PutUlong(expected, 4, 1);
  PutUlong(expected, 8, 4);
  // The ULONG is the flags field, 1 where the entry allows pre-authentication. Entry 4 is listed
  // in spite of its 0, while the other SSID and the entry without an element are missing.
  const std::pair<Buffer, ULONG> listed[] = {{current, 1}, {Address(1), 1}, {Address(4), 0}, {Address(5), 1}};
  for (size_t i = 0; i < 4; ++i) {
    std::copy(listed[i].first.begin(), listed[i].first.end(), expected.begin() + 12 + 12 * i);
    // Each candidate takes 12 bytes: 6 of BSSID, 2 of padding that stay zero, and the flags at 8.
    // With the header that makes 60 bytes.
    PutUlong(expected, 12 + 12 * i + 8, listed[i].second);
  }

  struct Step {
    const char* why;
    UCHAR linkUp;
    // Passed to SecIndicatePmkidCandidates: TRUE lets a fully cached list go unreported, FALSE
    // asks for the list in any case.
    BOOLEAN cachedOk;
    bool cacheFive;   // entry 5 cached before the step
    bool indicated;
  };
  // The steps share one cache, so their order counts: entry 5 must be missing in the second and
  // present from the third on. The current BSS is in the cache at no step, yet the third reports
  // nothing, so its absence does not count.
  const Step steps[] = {
      {"not linked: nothing", 0, FALSE, false, false},
      {"entry 5 not cached", 1, TRUE, false, true},
      {"all cached: nothing", 1, TRUE, true, false},
      {"all cached, asked all the same", 1, FALSE, true, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.why);
    if (s.cacheFive) {
      ASSERT_EQ(Set(miniport_, OID_802_11_PMKID, PmkidList({{Address(5), PmkidOf(5)}})).status, kOk);
    }
    a->LinkUp = s.linkUp;
    // The first step passes FALSE and is still silent, so the missing link outweighs the request.
    SecIndicatePmkidCandidates(a, s.cachedOk);
    const auto statuses = recorder_.Take();
    ASSERT_EQ(statuses.size(), s.indicated ? 1u : 0u);
    if (s.indicated) {
      EXPECT_EQ(statuses[0].first, NDIS_STATUS_MEDIA_SPECIFIC_INDICATION);
      EXPECT_EQ(statuses[0].second, expected);
    }
  }

  // WPA-PSK: no candidates however asked.
  ASSERT_EQ(Set(miniport_, OID_802_11_AUTHENTICATION_MODE, UlongBytes(7)).status, kOk);
  a->LinkUp = 1;
  // Mode 7 works with a pre-shared key. FALSE forced the list in the last step above, and here
  // even that brings no indication.
  SecIndicatePmkidCandidates(a, FALSE);
  EXPECT_TRUE(recorder_.Take().empty());
  a->LinkUp = 0;
}

TEST_F(OidAssociationTest, TimerAndGroupKeyReportTheCandidates) {
  AdapterContext* a = Adapter();
  ASSERT_EQ(Set(miniport_, OID_802_11_AUTHENTICATION_MODE, UlongBytes(6)).status, kOk);
  ASSERT_EQ(Set(miniport_, OID_802_11_WEP_STATUS, UlongBytes(6)).status, kOk);
  a->SupportPreAuth = 1;
  a->ScanListCount = 0;
  AddScanEntry(Address(1), "home", true, 1);  // not cached
  recorder_.Take();
  a->LinkUp = 1;
  // No WPA key of index 1-3: the tick reports nothing.
  SecPreauthCandidateTimer(a);
  // The link, WPA2 and an uncached candidate are all in place, so only the missing group key can
  // keep the tick silent.
  EXPECT_TRUE(recorder_.Take().empty());
  // A group key of index 1: its install reports, and so does the next tick.
  Buffer key(32 + 16, 0x5A);
  // The key record has its length at 0, the index at 4, the key length at 8, the BSSID at 12, the
  // receive counter at 24 and the key from 32: 48 bytes with a 16-byte key.
  PutUlong(key, 0, static_cast<ULONG>(key.size()));
  // Index 1 with the top bits clear: bit 30 would mark a pairwise key, bit 31 the transmit key.
  PutUlong(key, 4, 1);
  PutUlong(key, 8, 16);
  // The broadcast address goes with a group key, and the receive counter starts at zero. The key
  // itself keeps its fill of 0x5A.
  std::fill(key.begin() + 12, key.begin() + 18, 0xFF);
  std::fill(key.begin() + 24, key.begin() + 32, 0);
  ASSERT_EQ(Set(miniport_, OID_802_11_ADD_KEY, key).status, kOk);
  EXPECT_EQ(recorder_.Take().size(), 1u);
  SecPreauthCandidateTimer(a);
  // The candidate is still not cached, so the tick reports it a second time; an earlier report
  // does not silence it.
  EXPECT_EQ(recorder_.Take().size(), 1u);
  a->LinkUp = 0;
}

TEST_F(OidAssociationTest, CachedPmkidFollowsTheOwnRsnElementInInfrastructureOnly) {
  AdapterContext* a = Adapter();
  ASSERT_EQ(Set(miniport_, OID_802_11_AUTHENTICATION_MODE, UlongBytes(7)).status, kOk);  // WPA2-PSK
  ASSERT_EQ(Set(miniport_, OID_802_11_WEP_STATUS, UlongBytes(6)).status, kOk);           // AES
  ASSERT_EQ(a->OwnSecurityElementLength, kRsnBodyLength);
  // Copied before any PMKID is appended, to show at the end that the element in front of it is
  // unchanged.
  const Buffer body(a->OwnSecurityElement, a->OwnSecurityElement + kRsnBodyLength);
  ASSERT_EQ(Set(miniport_, OID_802_11_PMKID, PmkidList({{Address(9), PmkidOf(0x99)}})).status, kOk);

  // No infrastructure mode set yet (the registry's network type is a
  // BSS's), then ad hoc and automatic: nothing appended.
  SecAppendPmkid(a, Address(9).data());
  // SetUp has put NetworkType at 1, and still nothing is appended: that field alone does not count
  // as infrastructure mode.
  EXPECT_EQ(a->OwnSecurityElementLength, kRsnBodyLength);
  // 0 is ad hoc and 2 is automatic. Address(9) is cached all along, so only the mode can hold the
  // PMKID back.
  for (ULONG mode : {0u, 2u}) {
    ASSERT_EQ(Set(miniport_, OID_802_11_INFRASTRUCTURE_MODE, UlongBytes(mode)).status, kOk);
    SecAppendPmkid(a, Address(9).data());
    EXPECT_EQ(a->OwnSecurityElementLength, kRsnBodyLength) << "mode " << mode;
  }
  ASSERT_EQ(Set(miniport_, OID_802_11_INFRASTRUCTURE_MODE, UlongBytes(1)).status, kOk);
  SecAppendPmkid(a, Address(8).data());  // not cached
  EXPECT_EQ(a->OwnSecurityElementLength, kRsnBodyLength);
  SecAppendPmkid(a, Address(9).data());
  // 18 bytes more: a two-byte PMKID count and the 16 bytes of the PMKID.
  ASSERT_EQ(a->OwnSecurityElementLength, kRsnBodyLength + 18);
  Buffer want = body;
  // The count of one, low byte first, as the RSN element has it.
  want.push_back(0x01);
  want.push_back(0x00);
  const Buffer pmkid = PmkidOf(0x99);
  want.insert(want.end(), pmkid.begin(), pmkid.end());
  EXPECT_EQ(Buffer(a->OwnSecurityElement, a->OwnSecurityElement + a->OwnSecurityElementLength), want);
}

// NDIS_802_11_ASSOCIATION_INFORMATION with the request elements at
// `offset` and RequestIELength `length`.
Buffer AssociationRecord(ULONG length, ULONG offset, const Buffer& elements) {
  // The fixed part is 40 bytes and the elements always follow it directly, whatever offset is
  // written into the record. That lets a row claim a place or a length that is not true.
  Buffer b(40, 0);
  PutUlong(b, 0, 40);
  PutUlong(b, 16, length);
  PutUlong(b, 20, offset);
  b.insert(b.end(), elements.begin(), elements.end());
  return b;
}

TEST_F(OidAssociationTest, AssociationInformationSetsTheOwnElementAndAnswersTheLastExchange) {
  AdapterContext* a = Adapter();
  // A WPA element: identifier 0xDD, a length of 6, then the body of vendor code, type and version
  // 1.
  const Buffer element = {0xDD, 0x06, 0x00, 0x50, 0xF2, 0x01, 0x01, 0x00};
  struct Row {
    const char* why;
    Buffer record;
    NDIS_STATUS status;
    USHORT ownLength;  // the own element's length afterwards
  };
  // The good record is 48 bytes long, so a length of 9 from offset 40 ends one byte past it. The
  // rows run in order and share the adapter: the own length has to stay 0 through the refusals
  // until the last row sets it to 6.
  const Row rows[] = {
      {"three bytes", Buffer(3), kLength, 0},
      {"no room for the fixed part", Buffer(20), kLength, 0},
      {"no request elements: nothing changes", AssociationRecord(0, 40, {}), kOk, 0},
      {"elements past the buffer", AssociationRecord(9, 40, element), kData, 0},
      {"an offset past the buffer", AssociationRecord(8, 0xFFFFFFF0, element), kData, 0},
      {"a length shorter than an element header", AssociationRecord(1, 40, element), kData, 0},
      {"the element's body taken", AssociationRecord(8, 40, element), kOk, 6},
  };
  a->OwnSecurityElementLength = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(Set(miniport_, OID_802_11_ASSOCIATION_INFORMATION, r.record).status, r.status);
    EXPECT_EQ(a->OwnSecurityElementLength, r.ownLength);
  }
  // The element's two header bytes are not stored; the query further down puts them back in front
  // of the body.
  EXPECT_EQ(Buffer(a->OwnSecurityElement, a->OwnSecurityElement + 6), Buffer(element.begin() + 2, element.end()));

  // Linked after an association: request and response parts.
  const Buffer ap = Address(0x77);
  std::copy(ap.begin(), ap.end(), a->CurrentBssid);
  a->AssocCapability = 0x0431;
  a->UseLocalRateSetting = 1;
  const UCHAR rates[4] = {0x82, 0x84, 0x8B, 0x96};
  std::copy(rates, rates + 4, a->SupportedRates);
  a->SupportedRateCount = 4;
  a->AssocInfoCapability = 0x0411;
  a->AssocInfoStatus = 0;
  a->AssocInfoAid = 5;
  const UCHAR responseRates[2] = {0x82, 0x84};
  std::copy(responseRates, responseRates + 2, a->AssocInfoRates);
  a->AssocInfoRateCount = 2;
  a->AssocState = 0;
  a->Wpa2Enabled = 0;
  // The link exists only in this field, for the time of the query, and is taken back right after
  // it.
  a->LinkUp = 1;
  const OidAnswer answer = Query(miniport_, OID_802_11_ASSOCIATION_INFORMATION, 512);
  a->LinkUp = 0;
  ASSERT_EQ(answer.status, kOk);
  const Buffer& b = answer.bytes;
  // SSID "home", the four rates, the WPA element of 6 bytes.
  const Buffer requestElements = {0x00, 0x04, 'h', 'o', 'm', 'e', 0x01, 0x04, 0x82, 0x84, 0x8B, 0x96,
                                  0xDD, 0x06, 0x00, 0x50, 0xF2, 0x01, 0x01, 0x00};
  const Buffer responseElements = {0x01, 0x02, 0x82, 0x84};
  // 40 fixed bytes, 20 of request elements (6 for the SSID, 6 for the rates, 8 for WPA) and 4 of
  // response elements make 64.
  EXPECT_EQ(answer.bytesDone, 40 + requestElements.size() + responseElements.size());
  EXPECT_EQ(UlongOf(b, 0), 40u);
  // A mask of the request fields that are valid: 1 for the capabilities and 4 for the access
  // point's address. Bit 2, the listen interval, is not claimed.
  EXPECT_EQ(UshortOf(b, 4), 5);
  EXPECT_EQ(UshortOf(b, 6), 0x0431);
  EXPECT_EQ(Buffer(b.begin() + 10, b.begin() + 16), ap);
  EXPECT_EQ(UlongOf(b, 16), requestElements.size());
  EXPECT_EQ(UlongOf(b, 20), 40u);
  // The response mask has all three bits: capabilities, status code and association ID.
  EXPECT_EQ(UshortOf(b, 24), 7);
  EXPECT_EQ(UshortOf(b, 26), 0x0411);
  EXPECT_EQ(UshortOf(b, 28), 0);
  EXPECT_EQ(UshortOf(b, 30), 5);
  EXPECT_EQ(UlongOf(b, 32), responseElements.size());
  // The response elements start where the request elements end, at 40 + 20 = 60.
  EXPECT_EQ(UlongOf(b, 36), 40 + requestElements.size());
  EXPECT_EQ(Buffer(b.begin() + 40, b.begin() + 40 + static_cast<long>(requestElements.size())), requestElements);
  EXPECT_EQ(Buffer(b.begin() + 40 + static_cast<long>(requestElements.size()),
                   b.begin() + 40 + static_cast<long>(requestElements.size() + responseElements.size())),
            responseElements);

  // Neither linked nor associating: the fixed request part alone.
  const OidAnswer idle = Query(miniport_, OID_802_11_ASSOCIATION_INFORMATION, 512);
  ASSERT_EQ(idle.status, kOk);
  EXPECT_EQ(idle.bytesDone, 40u);
  EXPECT_EQ(UlongOf(idle.bytes, 16), 0u);
  // An empty response mask tells the reader that the response fields hold nothing valid.
  EXPECT_EQ(UshortOf(idle.bytes, 24), 0);
}

TEST_F(OidAssociationTest, TestIndicationsRelayTheirData) {
  struct Row {
    const char* why;
    ULONG type;
    Buffer data;
    NDIS_STATUS status;
    Buffer indicated;
  };
  // Type 1 passes its data on whole. Type 2 is cut to one 32-bit value, here -60 with its low byte
  // first, and the 0xAA behind it is dropped. Type 3 has data enough and is refused for its
  // number.
  const Row rows[] = {
      {"authentication event", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, kOk, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"RSSI trigger: its four bytes", 2, {0xC4, 0xFF, 0xFF, 0xFF, 0xAA}, kOk, {0xC4, 0xFF, 0xFF, 0xFF}},
      {"RSSI trigger without its value", 2, {0xC4}, kLength, {}},
      {"type 3", 3, {0, 0, 0, 0}, kData, {}},
  };
  recorder_.Take();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Buffer record(8);
    PutUlong(record, 4, r.type);
    record.insert(record.end(), r.data.begin(), r.data.end());
    // Written last, because the length covers the data as well: 17 bytes for the first row.
    PutUlong(record, 0, static_cast<ULONG>(record.size()));
    EXPECT_EQ(Set(miniport_, OID_802_11_TEST, record).status, r.status);
    const auto statuses = recorder_.Take();
    if (r.status != kOk) {
      // A refused record must not reach the protocols, not even in part.
      EXPECT_TRUE(statuses.empty());
      continue;
    }
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].first, NDIS_STATUS_MEDIA_SPECIFIC_INDICATION);
    EXPECT_EQ(statuses[0].second, r.indicated);
  }
  // One byte short of the 8-byte header, so the type cannot be read.
  EXPECT_EQ(Set(miniport_, OID_802_11_TEST, Buffer(7)).status, kLength);
}

}  // namespace
}  // namespace miniport_testing
